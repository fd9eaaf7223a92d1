#pragma once
// The tables' bank over the backend: a seat's buy-in and cash-out are ledger rows of the account,
// and the seat stays open in the storage between them with its balance after each settled hand,
// so that a server that dies mid-hand gives every seat back at start-up (Api::RecoverSeats).
//
// A stay's reference is "<node>/<run>/<table>:<n>": the table service numbers tables and stays
// from 1 again in every run, so the run (something this process alone started with) keeps a
// reference from naming an older stay, whose exactly-once ledger rows would refuse the new one.
// The node names the server that runs the table: a server recovers only the seats of its own
// node name, never those of another server running on the same database.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "services/backend/api.h"
#include "services/tables/bank.h"

namespace services::table_bank {

struct ApiBankOptions {
    // The backend now; none while it is not open (a buy-in is refused then).
    std::function<std::shared_ptr<backend::Api>()> api;
    std::string node = "main";
    std::string run;
    // Unix seconds, for the loyalty credits.
    std::function<std::int64_t()> unixSeconds;
    std::function<void(const std::string&)> log;
};

// What a player is told when its buy-in is refused.
inline constexpr const char* REFUSED_OVER_BALANCE = "not enough chips for this stake level";
inline constexpr const char* REFUSED_UNKNOWN_ACCOUNT = "unknown account";
inline constexpr const char* REFUSED_UNAVAILABLE = "your chips cannot be reached now; try again";

class ApiBank final : public tables::Bank {
  public:
    explicit ApiBank(ApiBankOptions options);

    std::optional<std::string> BuyIn(const tables::SeatStay& stay, tables::Chips chips) override;
    void CashOut(const tables::SeatClosed& closed) override;
    void HandSettled(const std::string& table,
                     const std::vector<tables::SettledSeat>& seats) override;
    // Kept through the backend, stamped with the wall clock, its record packed.
    void HandPlayed(const tables::PlayedHand& hand) override;

    std::string Reference(const tables::SeatStay& stay) const;

  private:
    ApiBankOptions _options;
};

// A run id no earlier run of this node had: the wall clock's microseconds at the start.
std::string NewRunId();

}  // namespace services::table_bank
