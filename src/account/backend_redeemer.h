#pragma once
// Purchases are credited by the game backend from their store receipts (operation
// "purchase/redeem"), once per transaction whoever sends it: the device keeps no ledger of its
// own. The backend needs a signed-in session, so a receipt that arrives before the sign-in (one
// the store kept from an earlier run) waits for the next LoggedIn of this run.
#include "account/purchaser.h"

namespace ZidoDizi {

// What the game's Purchaser redeems with, in the current World. The credited balance is the
// account's as the backend stored it, plus whatever the device changed while the answer was on
// its way (so a hand won meanwhile is not lost).
Purchaser::Redeemer RedeemThroughBackend();

}  // namespace ZidoDizi
