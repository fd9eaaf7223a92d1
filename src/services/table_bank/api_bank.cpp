/*
 * Turns the table service's bank calls into backend calls. One reference names a stay in its
 * buy-in, its balance after a settled hand and its cash-out, and so ties them together. The
 * backend is asked for anew in each call, so it may open or go away between them. A failed buy-in
 * is answered with a reason; the other calls return nothing, and a failure there shows only in the
 * log.
 */
#include "services/table_bank/api_bank.h"

#include <chrono>

#include "table/rules/record_bytes.h"

namespace services::table_bank {

ApiBank::ApiBank(ApiBankOptions options) : _options(std::move(options)) {}

std::string ApiBank::Reference(const tables::SeatStay& stay) const {
    // Node main, run 17 and stay t1:3 give main/17/t1:3.
    return _options.node + "/" + _options.run + "/" + stay.id;
}

std::optional<std::string> ApiBank::BuyIn(const tables::SeatStay& stay, tables::Chips chips) {
    using Outcome = backend::Api::SeatBuyIn;
    // The shared pointer is held to the end of the call, so the backend cannot be destroyed under
    // it.
    const auto api = _options.api();
    const Outcome outcome =
        api ? api->BuyInSeat(stay.account, Reference(stay), _options.node, chips, stay.singlePlayer)
            : Outcome::Unavailable;
    switch (outcome) {
        case Outcome::Taken:
            return std::nullopt;
        case Outcome::OverBalance:
            return std::string(REFUSED_OVER_BALANCE);
        case Outcome::UnknownAccount:
            return std::string(REFUSED_UNKNOWN_ACCOUNT);
        case Outcome::Unavailable:
            break;
    }
    return std::string(REFUSED_UNAVAILABLE);
}

void ApiBank::CashOut(const tables::SeatClosed& closed) {
    // A filler's chips are the table's own and go nowhere.
    if (closed.filler) return;
    const auto api = _options.api();
    const std::string reference = Reference(closed.stay);
    if (api && api->CashOutSeat(reference, closed.chips)) {
        if (_options.log)
            _options.log("tables: the seat " + reference + " of " + closed.account +
                         " cashed out with " + std::to_string(closed.chips) + " chips");
        return;
    }
    // The seat stays open with its last written balance; the next start gives that back.
    if (_options.log)
        _options.log("tables: the cash-out " + reference + " of " + std::to_string(closed.chips) +
                     " chips was not written");
}

void ApiBank::HandSettled(const std::string& table, const std::vector<tables::SettledSeat>& seats) {
    const auto api = _options.api();
    std::vector<std::pair<std::string, std::int64_t>> balances;
    for (const auto& seat : seats) balances.emplace_back(Reference(seat.stay), seat.balance);
    // A failed write is logged and the loyalty credits below still go ahead; only a missing
    // backend ends the call here.
    if (!api || !api->WriteSeatChips(balances)) {
        if (_options.log) _options.log("tables: the balances of " + table + " were not written");
        if (!api) return;
    }
    const std::int64_t now = _options.unixSeconds();
    // Bets of 300 and winnings of 500 arrive as 800 moved; a seat that moved nothing gets no
    // credit.
    for (const auto& seat : seats)
        if (seat.moved > 0) api->CreditLoyalty(seat.stay.account, seat.moved, now);
}

void ApiBank::HandPlayed(const tables::PlayedHand& hand) {
    // Nobody's history: only fillers sat in it.
    if (hand.seats.empty()) return;
    backend::HandRow row;
    row.time = _options.unixSeconds();
    row.table = hand.table;
    row.stake = hand.stake;
    row.rules = std::string(ZidoDizi::Rules::RuleSetName(hand.rules));
    row.eights = hand.eights;
    row.cancelled = hand.cancelled;
    row.pot = hand.pot;
    row.record = ZidoDizi::Rules::RecordToBytes(hand.record);
    // The values fill the row by position, so their order must stay that of its fields.
    for (const auto& s : hand.seats)
        row.seats.push_back({s.account, s.seat, s.net, s.voluntary, s.showdown, s.won, s.cards});
    const auto api = _options.api();
    if ((!api || !api->RecordHand(row)) && _options.log)
        _options.log("tables: a hand of " + hand.table + " was not kept");
}

std::string NewRunId() {
    return std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count());
}

}  // namespace services::table_bank
