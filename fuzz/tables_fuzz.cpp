// The table service's reader against hostile clients. The whole input is decoded once; then each
// line is a frame from one of two clients seated at a running table ("1..." or "2...", a "+"
// line lets game time pass). A frame refused must reach only its sender, as one error frame, and
// leave the table as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cards/deck.h"
#include "services/tables/table_service.h"

namespace {

using namespace services::tables;

void Check(bool condition) {
    if (!condition) std::abort();
}

// Fixed decks and chances: a failing input must fail again.
struct Decks final : DeckSource {
    engine::Random random{3};
    ZidoDizi::Rules::Deck Next(bool includeEight) override {
        return ZidoDizi::Rules::Deck(ZidoDizi::ShuffledDeck(includeEight, random).Span());
    }
};
struct FixedChance final : ZidoDizi::Rules::Chance {
    engine::Random random{4};
    int Below(int count) override { return random.Range(0, count); }
    float Between(float low, float high) override { return random.Range(low, high); }
};

// Takes every buy-in; the chips a seat leaves with must never be below nothing.
struct OpenBank final : Bank {
    std::optional<std::string> BuyIn(const SeatStay&, Chips) override { return std::nullopt; }
    void CashOut(const SeatClosed& closed) override { Check(closed.chips >= 0); }
    void HandSettled(const std::string&, const std::vector<SettledSeat>& seats) override {
        for (const auto& seat : seats) Check(seat.balance >= 0 && seat.moved >= 0);
    }
    void HandPlayed(const PlayedHand& hand) override { Check(hand.pot >= 0); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto decoded = DecodeClientMessage(input, 1024);
    if (const auto* error = std::get_if<DecodeError>(&decoded)) Check(!error->reason.empty());

    Decks decks;
    FixedChance chance;
    OpenBank bank;
    std::map<ClientId, std::size_t> sent;
    std::map<ClientId, std::string> last;
    TableService service(
        {}, decks, chance,
        [&](ClientId c, const std::string& frame) {
            ++sent[c];
            last[c] = frame;
        },
        bank);
    service.Connect(1, {"a", "Ann", ""});
    service.Connect(2, {"b", "Bob", ""});
    const std::string sit = R"({"type":"sit","stake":"bronze","eights":true,"rules":"standard"})";
    service.Receive(1, sit);
    service.Receive(2, sit);
    ZidoDizi::Rules::Micros now = 0;
    service.Tick(now += 10 * ZidoDizi::Rules::SECOND);

    std::size_t start = 0;
    while (start < input.size()) {
        std::size_t end = input.find('\n', start);
        if (end == std::string_view::npos) end = input.size();
        const std::string_view line = input.substr(start, end - start);
        start = end + 1;
        if (line.empty()) continue;
        if (line[0] == '+') {
            service.Tick(now += ZidoDizi::Rules::SECOND);
            continue;
        }
        const ClientId from = line[0] == '2' ? 2 : 1;
        const ClientId other = 3 - from;
        const auto* table = service.Table("t1");
        Check(table != nullptr);
        const auto before = table->Rules();
        const std::size_t fromBefore = sent[from], otherBefore = sent[other];
        service.Receive(from, line.substr(1));
        if (sent[from] == fromBefore + 1 && last[from].starts_with(R"({"type":"error")")) {
            Check(sent[other] == otherBefore);
            Check(table->Rules() == before);
        }
    }
    return 0;
}
