/*
 * Drives the service under test and keeps what comes out of it. Input goes in as JSON text through
 * Send, RunUntil ticks the service with the test's own clock, and the resulting frames and bank
 * calls pile up in order for the test to read back. Time moves only inside RunUntil, so everything
 * sent between two runs happens at one instant. Players sits on top: it reads the stored frames
 * and answers turns, and has to be called again on each step.
 */
#pragma once
// A table service on a fixed-step clock, with stacked decks and a fixed stream for the fillers,
// and every frame each client was sent.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "cards/deck.h"
#include "engine/json.h"
#include "engine/random.h"
#include "services/tables/table_service.h"

namespace services::tables::test {

using ZidoDizi::Rules::MAX_SEATS;

// Decks in a fixed order: shuffled from a seed, so two harnesses alike deal alike.
class StackedDecks : public DeckSource {
  public:
    explicit StackedDecks(std::uint64_t seed) : _random(seed) {}
    // Each call moves the stream on, so two runs match only if they ask for the same kinds of deck
    // in the same order.
    ZidoDizi::Rules::Deck Next(bool includeEight) override {
        return ZidoDizi::Rules::Deck(ZidoDizi::ShuffledDeck(includeEight, _random).Span());
    }

  private:
    engine::Random _random;
};

class FixedChance : public ZidoDizi::Rules::Chance {
  public:
    explicit FixedChance(std::uint64_t seed) : _random(seed) {}
    int Below(int count) override { return _random.Range(0, count); }
    float Between(float low, float high) override { return _random.Range(low, high); }

  private:
    engine::Random _random;
};

// A bank that writes down what the tables asked of it; it refuses the buy-ins of the accounts
// named in `broke`.
struct RecordingBank : Bank {
    std::optional<std::string> BuyIn(const SeatStay& stay, Chips chips) override {
        // A refused buy-in is not written down, so buyIns holds accepted ones only.
        if (broke.contains(stay.account)) return std::string("not enough chips");
        buyIns.push_back({stay, chips});
        return std::nullopt;
    }
    void CashOut(const SeatClosed& s) override { closed.push_back(s); }
    void HandSettled(const std::string& table, const std::vector<SettledSeat>& seats) override {
        settled.push_back({table, seats});
    }
    void HandPlayed(const PlayedHand& hand) override { played.push_back(hand); }
    std::set<std::string> broke;
    std::vector<std::pair<SeatStay, Chips>> buyIns;
    std::vector<SeatClosed> closed;
    std::vector<std::pair<std::string, std::vector<SettledSeat>>> settled;
    std::vector<PlayedHand> played;
};

struct Harness {
    explicit Harness(TableServiceConfig config = {}, std::uint64_t seed = 7)
        : decks(seed),
          chance(seed + 1),
          service(
              std::move(config), decks, chance,
              [this](ClientId c, const std::string& f) {
                  auto json = engine::ParseJson(f);
                  // A frame that is not JSON fails the test and is kept out of both frames and
                  // log.
                  ASSERT_TRUE(json) << f;
                  frames[c].push_back(*json);
                  log.push_back(std::to_string(c) + " " + f);
              },
              bank) {}

    void Connect(ClientId c, const std::string& account) {
        service.Connect(c, {account, "name-" + account, "pictures/" + account});
    }
    void Send(ClientId c, const engine::Json& message) {
        service.Receive(c, engine::ToJsonText(message));
    }
    void Sit(ClientId c, const std::string& stake = "bronze", bool eights = true,
             const std::string& rules = "seed") {
        Send(c, {{"type", "sit"}, {"stake", stake}, {"eights", eights}, {"rules", rules}});
    }
    // Steps the clock by `step` until `done` or `limit` of game time went by.
    template <typename Done>
    bool RunUntil(Done done, Micros limit = 600 * SECOND, Micros step = SECOND / 10) {
        // The tick comes before the check and the step after it, so on success the clock still
        // stands at the tick that met the condition, and the next run ticks that time again.
        // Otherwise the run ends on the limit without ticking it: 3 seconds from zero tick at 0.0
        // to 2.9 and leave the clock at 3.0.
        for (Micros end = now + limit; now < end; now += step) {
            service.Tick(now);
            if (done()) return true;
        }
        return false;
    }
    void RunFor(Micros time, Micros step = SECOND / 10) {
        RunUntil([] { return false; }, time, step);
    }
    std::vector<engine::Json> Of(ClientId c, const std::string& type) const {
        std::vector<engine::Json> out;
        if (auto it = frames.find(c); it != frames.end())
            for (const auto& f : it->second)
                if (f["type"] == type) out.push_back(f);
        return out;
    }
    std::size_t Count(ClientId c) const {
        auto it = frames.find(c);
        return it == frames.end() ? 0 : it->second.size();
    }
    // The client must sit at a table, as both lookups are dereferenced unchecked. Do not use the
    // reference once that table has closed.
    const OnlineTable& TableOf(ClientId c) const { return *service.Table(*service.TableOf(c)); }

    StackedDecks decks;
    FixedChance chance;
    Micros now = 0;
    std::map<ClientId, std::vector<engine::Json>> frames;
    std::vector<std::string> log;
    RecordingBank bank;
    std::vector<SeatClosed>& closed = bank.closed;
    // Declared last because members are built in this order and torn down in reverse: the service
    // is handed the sources, the bank and a callback that writes to frames and log, so all of
    // these must exist before it and outlast it.
    TableService service;
};

// Each listed client answers its own turns: it calls, and folds every `foldEvery`-th turn.
struct Players {
    Players(Harness& harness, std::vector<ClientId> answering, int foldEveryTurn)
        : h(harness), clients(std::move(answering)), foldEvery(foldEveryTurn) {}

    Harness& h;
    std::vector<ClientId> clients;
    int foldEvery = 0;
    std::map<ClientId, std::size_t> read;
    std::map<ClientId, int> seat;
    int turns = 0;

    void Answer() {
        for (ClientId c : clients) {
            auto& frames = h.frames[c];
            // The size is read afresh on each pass, because Send can add frames to this same list.
            // The place reached is kept per client, so no turn is answered twice. Nothing may use
            // f after the Send, which can move the list's storage.
            for (; read[c] < frames.size(); ++read[c]) {
                const auto& f = frames[read[c]];
                if (f["type"] == "snapshot") seat[c] = f["you"].get<int>();
                if (f["type"] != "turnStarted" || !seat.contains(c) || f["seat"] != seat[c])
                    continue;
                // The count runs over the turns of all the clients together: with foldEvery at 3
                // the third, sixth and ninth turns fold, whoever has them. At 0 nobody folds and
                // nothing is counted.
                const bool fold = foldEvery > 0 && ++turns % foldEvery == 0;
                h.Send(c, {{"type", fold ? "fold" : "call"}});
            }
        }
    }
    bool RunGames(int games, Micros limit = 3600 * ZidoDizi::Rules::SECOND) {
        return h.RunUntil(
            [&] {
                Answer();
                // The first client does the counting, so the list must not be empty.
                return static_cast<int>(h.Of(clients[0], "settled").size()) >= games;
            },
            limit);
    }
};

}  // namespace services::tables::test
