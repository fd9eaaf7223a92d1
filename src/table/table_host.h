#pragma once
// Where a table is played, as far as the table itself needs to know. On this device every value is
// the table's own; at an online table the values every client must see live with the room, only
// the client that runs the table writes them, and the seats' moves go to that client. The session
// that opens tables installs a host for its World; without one a table is on this device and has
// no stake.
#include <memory>
#include <optional>
#include <string>

#include "engine/world.h"
#include "platform/network_view.h"

namespace ZidoDizi {

class TableHost {
  public:
    using Value = platform::RpcValue;

    virtual ~TableHost() = default;

    virtual bool Online() const { return false; }
    // This client deals and settles: always on this device, the master client online.
    virtual bool RunsTheTable() const { return true; }
    // The stake level's minimum bet, and the chips a seat brings to its table.
    virtual int MinBet() const { return 0; }
    virtual std::optional<int> TableChips() const { return std::nullopt; }
    // The seats' chips are the server's: it takes the buy-in and pays the cash-out, so the
    // device's wallet does not follow the local seat.
    virtual bool ServerKeepsChips() const { return false; }

    // A shared value of an online table: nothing outside one, or for a key nobody wrote.
    virtual std::optional<Value> Shared(const std::string&) const { return std::nullopt; }
    // Writes one; only the client that runs an online table may.
    virtual void Share(const std::string&, Value) {}

    static TableHost& Of(engine::World& world);
    static TableHost& Current() { return Of(engine::World::Current()); }
    static void Install(engine::World& world, std::unique_ptr<TableHost> host);
};

}  // namespace ZidoDizi
