#pragma once
// The "Hand History" panel (the player's last hands, one row each; a row opens its replay) and
// the replay panel (a small table stepping through one hand). Both ask the backend for what they
// show each time they open: the hands are the backend's, never this device's.
#include <optional>
#include <string>
#include <vector>

#include "account/poker_backend_manager.h"
#include "engine/button.h"
#include "engine/text.h"
#include "table/card_view.h"
#include "table_ui/hand_history.h"
#include "table_ui/hand_replay.h"
#include "ui/show_hidable.h"

namespace ZidoDizi {

inline constexpr engine::Color HISTORY_WIN{0.35f, 0.85f, 0.4f, 1};
inline constexpr engine::Color HISTORY_LOSS{0.93f, 0.3f, 0.28f, 1};

// One hand's row (made from the row template).
class HandRowUI : public engine::Component {
  public:
    struct Parts {
        engine::Text* time = nullptr;
        engine::Text* stake = nullptr;
        engine::Text* cards = nullptr;
        engine::Text* net = nullptr;
        engine::Button* button = nullptr;
    };
    void Wire(Parts parts) { _parts = parts; }
    void Show(const History::Row& row);
    const History::Row& Row() const { return _row; }
    engine::Text* Net() const { return _parts.net; }
    engine::Button* GetButton() const { return _parts.button; }

  private:
    Parts _parts;
    History::Row _row;
};

// A small table's seat in the replay.
struct ReplaySeatView {
    engine::Ref<engine::GameObject> root;
    engine::Ref<engine::Text> name;
    engine::Ref<engine::Text> balance;
    std::vector<engine::Ref<Card>> cards;
};

class HandReplayPanel : public ShowHidable {
  public:
    struct Parts {
        std::vector<ReplaySeatView> seats;
        engine::Text* pot = nullptr;
        engine::Text* caption = nullptr;
        engine::Text* position = nullptr;
        engine::Text* play = nullptr;  // the play button's label: "Play" or "Pause"
        // Where Save writes a hand's text (a folder of the player's; made when missing).
        std::string saveFolder;
    };
    void Wire(Parts parts) { _parts = std::move(parts); }

    // Asks the backend for the hand and shows it from the deal.
    void Open(long long handId);
    // Shows a hand's reply (or what failed).
    void Load(const engine::Json& reply, std::optional<BackendError> error);

    void OnClickNext();
    void OnClickPrevious();
    void OnClickPlay();
    // The hand as hand-history text: to the clipboard, or to "hand-ID.txt" in the save folder;
    // the caption says how it went.
    void OnClickCopy();
    void OnClickSave();
    const std::optional<History::HandReplay>& Replay() const { return _replay; }
    const std::string& Caption() const { return _said; }

  protected:
    void Update() override;

  private:
    void Redraw();

    Parts _parts;
    void Say(std::string text);

    std::optional<History::HandReplay> _replay;
    engine::Json _reply;
    std::string _failure;
    std::string _said;
};

class HandHistoryPanel : public ShowHidable {
  public:
    static constexpr const char* NO_HANDS = "No hands yet: the hands you play will show here.";

    void Wire(std::string rowTemplate, engine::GameObject* content, engine::Text* note,
              engine::Text* stats, HandReplayPanel* replay) {
        _rowTemplate = std::move(rowTemplate);
        _content = content;
        _note = note;
        _stats = stats;
        _replay = replay;
    }
    // Shows the panel and asks the backend for the hands and the player's statistics.
    void Open();
    // Shows a list's reply (or what failed) as rows.
    void Load(const engine::Json& reply, std::optional<BackendError> error);
    // Shows a statistics reply (or what failed), a line each.
    void LoadStats(const engine::Json& reply, std::optional<BackendError> error);
    std::vector<HandRowUI*> Rows() const;
    void OpenHand(long long handId);

  private:
    void Clear();

    std::string _rowTemplate;
    engine::Ref<engine::GameObject> _content;
    engine::Ref<engine::Text> _note;
    engine::Ref<engine::Text> _stats;
    engine::Ref<HandReplayPanel> _replay;
    std::vector<engine::Ref<HandRowUI>> _rows;
};

// A friend's statistics, opened from the friend's row.
class HandStatsPanel : public ShowHidable {
  public:
    void Wire(engine::Text* title, engine::Text* lines) {
        _title = title;
        _lines = lines;
    }
    void Open(const std::string& playerId, const std::string& name);

  private:
    engine::Ref<engine::Text> _title;
    engine::Ref<engine::Text> _lines;
};

}  // namespace ZidoDizi
