#pragma once
// Runs the games of one table: deals, passes the turn, keeps the pot and settles each game. The
// dealer that runs the table (this device's, or the master client's online) runs each game through
// the table's rules and plays what they did back on the World's clock: the seats, the pot and the
// labels are views of those events, and online every client reads them. Online the running game's
// record and how far it has been shown are shared too, so that a new master takes it over.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "cards/cards.h"
#include "cards/winner_list.h"
#include "engine/audio_source.h"
#include "engine/event.h"
#include "engine/routine.h"
#include "table/player.h"
#include "table/rules/game_record.h"
#include "table/rules/table_rules.h"
#include "table/shared_value.h"
#include "table/table_link.h"
#include "ui/singleton.h"

namespace ZidoDizi {

// The status travels as a plain int in _playStatus and PlayStatus() casts it back unchecked, so
// these numbers are what clients exchange and must be the same on all of them.
enum class GamePlayStatus : std::int32_t {
    None = 0,
    CardSplit = 1,
    TurnStarted = 2,
    TurnOver = 3,
    GameCompleted = 4,
};

class GameDealer : public SingletonInScene<GameDealer> {
  public:
    static constexpr const char* TAG = "GameDealer";
    static constexpr const char* LAST_CARD_MESSAGE = "Last Card Shared!";
    static constexpr const char* SHOW_MESSAGE_RPC = "ShowMessageRP";
    // The online table's deck kind, for whoever deals after this client.
    static constexpr const char* INCLUDE_EIGHT_KEY = "IncludeEight";
    static constexpr const char* RULE_SET_KEY = "RuleSet";

    engine::Event<> GameStarted;
    engine::Event<> GameCompleted;
    // A table message for the screen to show (a toast).
    engine::Event<const std::string&> MessageShown;

    void StartGame(const std::vector<Player*>& players);
    // This client has become the master in the middle of a game: it carries on with the game as
    // the old master shared it, from the first event nobody was shown yet.
    void HandleMasterClientSwitch(const std::vector<Player*>& players);
    // The table's games run elsewhere: from now on the dealer shows the events it is handed and
    // sends the seats' moves to `link` (none: the games run here again).
    void Follow(TableLink* link, const std::vector<Player*>& players);
    bool Following() const { return _link != nullptr; }
    // A chat line from a seat, to the table followed.
    void Say(int seat, const std::string& text);
    // An event of the table followed, played now. Another seat's face-down card comes blank.
    void Show(const Rules::Event& event);
    void ShowMessage(const std::string& message);

    std::vector<Player*> Players() const;
    int ActivePlayers() const;
    std::vector<Player*> CurrentlyPlayingPlayers() const;
    Player* MyPlayer() const;
    int MyPlayerOffset() const;
    bool Playing() const;

    GamePlayStatus PlayStatus() const { return static_cast<GamePlayStatus>(_playStatus.Get()); }
    int Round() const { return _round.Get(); }
    float TurnTimeElapsed() const { return _turnTimeElapsed.Get(); }
    int CurrentRoundFirstPlayerRealIndex() const { return _currentRoundFirstPlayerRealIndex.Get(); }
    int CurrentPlayerIndex() const { return _currentPlayer.Get(); }
    int FirstPlayerIndex() const { return _firstPlayerIndex.Get(); }
    int TopCardIndex() const { return _topCardIndex.Get(); }
    ZidoDizi::Cards CurrentGameCardsOrder() const;
    bool IncludeEight() const { return _includeEight; }
    void SetIncludeEight(bool include);
    // The betting the table's rules run the next games with (online, the room's).
    Rules::RuleSet RuleSet() const;
    void SetRuleSet(Rules::RuleSet rules);

    // Money.
    int MinBet() const;
    int CurrentBet() const { return _currentBet.Get(); }
    // What a call costs the seat on turn. Seats that move by their own halves (a rehearsal
    // without the rules) have the seed's betting only, where a call pays the current bet.
    int ToCall() const;
    // Standard betting: what a raise must add at least in the turn on show.
    int MinRaise() const { return _minRaise.Get(); }
    float TotalBet() const { return _totalBet.Get(); }
    const std::optional<ZidoDizi::WinnerList<Player*>>& WinnerList() const { return _winnerList; }
    void Bet(Player* player, int val);
    void AllIn(Player* player, int val);
    void Call(Player* player);
    void Rise(Player* player, int bet);
    void Fold(Player* player);

    // Whether the seats' moves go to the table's rules here: the running (or last) game went
    // through them on this device, and its course has not been stopped (a rehearsal that stops
    // the dealer's routines drives the seats' own halves by hand).
    bool RunsRules() const;
    // A seat's move for the rules. It counts only while that seat's turn is showing; anything
    // else (out of turn, over the balance, after the settlement) is refused and changes nothing.
    void Act(int seat, const Rules::CommandBody& move);
    const std::optional<Rules::TableState>& RulesTable() const { return _rules; }
    // The running (or last) game as the rules played it: its seats, its deck and every command
    // they took, so that it can be written down and re-run (docs/game-record.md).
    const std::optional<Rules::GameRecord>& RulesRecord() const { return _record; }

    // In seconds. Static, so a seat can time its warning sound without a dealer instance.
    static float TurnTime();
    static int DifferenceTurn(int fromIndex, int toIndex, int playerCount);

    void SetDealSound(engine::AudioSource* source) { _cardDealSound = source; }

  protected:
    void Awake() override;
    // Builds this game's deck; a table for rehearsing a game (tests) may stack it, as a whole
    // deck the rules will deal.
    virtual void LoadAndShuffleCards();
    // Protected so that an override of LoadAndShuffleCards can put its own deck in place, since
    // the shared value behind it is private.
    void SetCurrentGameCardsOrder(const ZidoDizi::Cards& deck);

  private:
    bool RunsTheTable() const;
    void SetPlayStatus(GamePlayStatus status);
    int RealIndexToThisIndex(int index) const;
    int DealerLocalIndex() const;
    Player* At(int position) const;
    // The seat the rules number `seat`: the seat's own index, the same on every client.
    Player* AtSeat(int seat) const;
    int Count() const { return static_cast<int>(_players.size()); }
    // Records the winners and tells everybody the game is over.
    void Finish(ZidoDizi::WinnerList<Player*> winners);

    // The rules' course of a game (game_dealer_playback.cpp). Starting fails, and the game is
    // called off, when the seats or the deck are not a table the rules can hold.
    bool StartRulesGame();
    // Plays the rules' events back as they fall due, and gives the rules the time-outs and the
    // seats that left.
    engine::Routine GamePlay();
    void Submit(const Rules::CommandBody& command);
    // Plays every event that is due by now, in order.
    void PlayDue();
    void KeepTheTurn();
    // A seat still in the hand whose seat has gone (its player left the room) leaves the game.
    void LeaveGoneSeats();
    // Online: the record and the count of events shown, for a master that comes after this one.
    void ShareTheGame();
    bool TakeOverRulesGame();
    // A game that cannot be dealt or carried on ends with every bet given back.
    void CancelTheGame();
    void Play(const Rules::SeatJoined&) {}
    void Play(const Rules::SeatLeft& e);
    void Play(const Rules::ChatSent&) {}
    void Play(const Rules::GameStarted& e);
    // While following: the turn's clock on show.
    engine::Routine FollowTheTable();
    void Play(const Rules::CardDealt& e);
    void Play(const Rules::TableMessage& e);
    void Play(const Rules::TurnStarted& e);
    void Play(const Rules::ActionTaken& e);
    void Play(const Rules::PotChanged& e);
    void Play(const Rules::RoundOver& e);
    void Play(const Rules::CardsShown& e);
    void Play(const Rules::GameSettled& e);

    engine::Ref<engine::AudioSource> _cardDealSound;
    std::vector<engine::Ref<Player>> _players;
    SharedValue<int> _currentBet{"CurrentBet", 0, 500};
    SharedValue<int> _toCall{"ToCall", 0, 0};
    SharedValue<int> _minRaise{"MinRaise", 0, 0};
    SharedValue<float> _totalBet{"TotalBet", 0, 0};
    SharedValue<int> _round{"Round", 0, 0};
    SharedValue<int> _currentRoundFirstPlayerRealIndex{"CurrentRoundFirstPlayerRealIndex", 0, 0};
    SharedValue<int> _playStatus{"PlayerStatus", 0, 0};
    SharedValue<int> _currentPlayer{"CurrentPlayerIndex", 0, 0};
    std::optional<ZidoDizi::WinnerList<Player*>> _winnerList;
    SharedValue<std::string> _currentGameCardsOrder{"CurrentGameCardsOrder", "", ""};
    SharedValue<float> _turnTimeElapsed{"TurnTimeElapsed", 0, 0};
    SharedValue<int> _firstPlayerIndex{"FirstPlayerIndex", -1, -1};
    SharedValue<int> _topCardIndex{"TopCardIndex", 0, 0};
    bool _includeEight = false;
    SharedValue<std::string> _ruleSet{RULE_SET_KEY, "seed", "seed"};

    std::optional<Rules::TableState> _rules;
    std::optional<Rules::GameRecord> _record;
    int _rulesGames = 0;  // games this dealer ran through the rules
    std::deque<Rules::Event> _due;
    int _shownEvents = 0;  // of the running game, from its deal on
    SharedValue<std::string> _sharedRecord{"GameRecord", "", ""};
    SharedValue<int> _sharedShown{"GameEventsShown", 0, 0};
    engine::RoutineHandle _playback;
    // The seat whose turn the table shows: the one seat whose move the rules may take now.
    int _shownTurn = -1;
    Rules::Micros _turnDeadline = 0;
    TableLink* _link = nullptr;
    engine::RoutineHandle _following;
};

}  // namespace ZidoDizi
