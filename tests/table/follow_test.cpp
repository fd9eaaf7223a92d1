// A table whose rules run elsewhere, as the server's table service runs them: the test runs the
// rules, hands the dealer every event when it is due (another seat's face-down card blank, as a
// player's client is sent it) and takes the seats' moves from the dealer's link.
#include <deque>
#include <random>

#include "cards/deck.h"
#include "table/rules/table_rules.h"
#include "table/table_link.h"
#include "table_fixture.h"

namespace tabletest {
namespace {

struct Elsewhere : TableLink {
    engine::World* world = nullptr;
    Rules::TableState table = Rules::NewTable({.minBet = 100});
    std::deque<Rules::Event> due;
    std::vector<std::string> refused;
    int viewer = 0;

    void Apply(const Rules::CommandBody& command) {
        std::vector<Rules::Event> events;
        if (auto no = Rules::Apply(table, {world->NowMicros(), command}, events))
            refused.push_back(no->reason);
        due.insert(due.end(), events.begin(), events.end());
    }
    void Ask(const Rules::CommandBody& move) override { Apply(move); }

    // What the viewer's client is sent of an event.
    Rules::Event Seen(Rules::Event event) const {
        if (auto* card = std::get_if<Rules::CardDealt>(&event);
            card && !card->faceUp && card->seat != viewer)
            card->card = Model::Card{};
        return event;
    }
    void Pump(GameDealer& dealer) {
        while (!due.empty() && Rules::EventTime(due.front()) <= world->NowMicros()) {
            dealer.Show(Seen(due.front()));
            due.pop_front();
        }
    }
};

using Follow = TableFixture;

TEST_F(Follow, TheDealerShowsATableRunElsewhereAndSendsItTheSeatsMoves) {
    Elsewhere rules;
    rules.world = &world;
    // A and B call whatever comes, so games reach a showdown; C and D are computer seats.
    for (const char* n : {"A", "B", "C", "D"}) {
        Player* seat = AddSeat(n);
        if (seat->Index() >= 2) PlayerExtensions::SetAsAIPlayer(*seat);
        rules.Apply(Rules::Join{seat->Index(), seat->Index() + 1, n, seat->PlayerBalance()});
    }
    rules.due.clear();
    dealer->Follow(&rules, seats);
    engine::Random shuffle(3);
    int settled = 0, showdowns = 0;
    for (int game = 0; game < 12; ++game) {
        SCOPED_TRACE("game " + std::to_string(game));
        for (auto* s : seats) s->ResetForNextGame();
        for (auto* s : {seats[0], seats[1]}) Script(s).script.assign(4, Call());
        const auto deck = ShuffledDeck(false, shuffle);
        rules.Apply(Rules::Deal{Rules::Deck(deck.Span())});
        if (!rules.table.Running()) break;
        while (rules.table.Running() || !rules.due.empty()) {
            world.Step(DT);
            rules.Pump(*dealer);
            // Another seat's face-down card is not on this client before it is shown.
            for (auto* s : seats) {
                if (s->Index() != rules.viewer && !s->Cards().empty() && rules.table.Running()) {
                    ASSERT_EQ(s->Cards()[0], Model::Card{}) << s->PlayerName();
                }
            }
            ASSERT_LT(world.TimeSinceStart(), 2000);
        }
        ++settled;
        showdowns += rules.table.game.showdown ? 1 : 0;
        EXPECT_EQ(dealer->PlayStatus(), GamePlayStatus::GameCompleted);
        for (auto* s : seats) {
            const auto& truth = rules.table.seats[static_cast<std::size_t>(s->Index())];
            EXPECT_EQ(s->PlayerBalance(), truth.balance) << s->PlayerName();
            if (truth.result) {
                EXPECT_EQ(s->PlayerGameResult()->chips, truth.result->chips) << s->PlayerName();
            }
            if (rules.table.game.showdown && truth.InHand()) {
                EXPECT_TRUE(std::ranges::equal(s->Cards().Span(), truth.Cards()))
                    << s->PlayerName();
            }
        }
    }
    EXPECT_EQ(rules.refused, std::vector<std::string>{});
    EXPECT_GE(settled, 10);
    EXPECT_GE(showdowns, 1);
    // Nothing is dealt here while the table is followed.
    dealer->StartGame(seats);
    EXPECT_EQ(dealer->PlayStatus(), GamePlayStatus::GameCompleted);
}

}  // namespace
}  // namespace tabletest
