/*
 * Runs the list of past hands, the replay of one hand and a friend's statistics. Each panel's Open
 * puts up a loading text, shows the panel and then asks the backend, whose reply fills the panel
 * in a callback. A click on a list row hands its id to the replay panel, which asks for that hand
 * itself. The replay panel changes its HandReplay and then redraws the whole table from it, so the
 * views hold no state of their own.
 */
#include "table_ui/hand_history_panel.h"

#include <filesystem>
#include <fstream>

#include "engine/world.h"
#include "history/hand_text.h"
#include "menu/shared_ui_manager.h"
#include "platform/clipboard.h"

namespace ZidoDizi {

void HandRowUI::Show(const History::Row& row) {
    _row = row;
    if (_parts.time) _parts.time->SetText(row.time);
    if (_parts.stake) _parts.stake->SetText(row.stake);
    if (_parts.cards) _parts.cards->SetText(row.cards);
    if (_parts.net) {
        _parts.net->SetText(History::NetText(row.net));
        // The colour follows the won flag, not the sign: a hand won with a net of -5 shows "-5" in
        // the winning colour.
        _parts.net->SetColor(row.won ? HISTORY_WIN : HISTORY_LOSS);
    }
}

// --- the list -----------------------------------------------------------------------------------

void HandHistoryPanel::Open() {
    Clear();
    if (auto* note = _note.Get()) note->SetText("Loading...");
    if (auto* stats = _stats.Get()) stats->SetText("");
    Menu::ShowPanel(this);
    if (auto* backend = PokerBackendManager::Instance()) {
        // The reply may come after the panel is destroyed, so the callbacks hold a Ref and look
        // the panel up again instead of keeping a plain pointer.
        engine::Ref<HandHistoryPanel> self = this;
        backend->GetHandHistory([self](const engine::Json& reply, auto error) {
            if (auto* panel = self.Get()) panel->Load(reply, error);
        });
        // The two requests do not depend on each other: LoadStats writes only the statistics text,
        // and Load only the rows and the note, so either may come first or fail alone.
        backend->GetHistoryStats("", [self](const engine::Json& reply, auto error) {
            if (auto* panel = self.Get()) panel->LoadStats(reply, error);
        });
    }
}

void HandHistoryPanel::LoadStats(const engine::Json& reply, std::optional<BackendError> error) {
    if (auto* stats = _stats.Get())
        stats->SetText(History::StatsText(
            reply, error ? std::optional<std::string>(error->ErrorMessage) : std::nullopt));
}

// Destroys each row's whole game object, not just its component, and forgets the rows at once.
// Rows already gone are skipped.
void HandHistoryPanel::Clear() {
    for (auto& row : _rows)
        if (auto* r = row.Get()) GetWorld().Destroy(&r->GetGameObject());
    _rows.clear();
}

void HandHistoryPanel::Load(const engine::Json& reply, std::optional<BackendError> error) {
    // Needed although Open clears too: if the panel is opened twice before the first reply, Load
    // runs twice and the rows would otherwise show double.
    Clear();
    auto* note = _note.Get();
    if (error) {
        if (note) note->SetText("The hands could not be loaded: " + error->ErrorMessage);
        return;
    }
    const auto rows = History::RowsOf(reply);
    if (note) note->SetText(rows.empty() ? NO_HANDS : "");
    for (const auto& row : rows) {
        engine::GameObject* o = GetWorld().Instantiate(_rowTemplate, _content.Get());
        auto* ui = o ? o->GetComponent<HandRowUI>() : nullptr;
        if (!ui) continue;
        ui->Show(row);
        engine::Ref<HandHistoryPanel> self = this;
        // Copied because row belongs to a local list that is gone by the time of a click.
        const long long id = row.id;
        if (ui->GetButton())
            ui->GetButton()->OnClick.Subscribe([self, id] {
                if (auto* panel = self.Get()) panel->OpenHand(id);
            });
        _rows.emplace_back(ui);
    }
}

std::vector<HandRowUI*> HandHistoryPanel::Rows() const {
    std::vector<HandRowUI*> rows;
    // An object marked for destruction can still be reached through its Ref, so such rows are left
    // out here.
    for (const auto& r : _rows)
        if (auto* row = r.Get(); row && !row->GetGameObject().IsDestroyPending())
            rows.push_back(row);
    return rows;
}

void HandHistoryPanel::OpenHand(long long handId) {
    if (auto* replay = _replay.Get()) replay->Open(handId);
}

// --- the replay ---------------------------------------------------------------------------------

void HandReplayPanel::Open(long long handId) {
    // Dropping the earlier hand first makes play, copy and save do nothing until the new one has
    // loaded. Without a replay, Redraw shows _failure as the caption, which is how "Loading..."
    // appears.
    _replay.reset();
    _failure = "Loading...";
    Redraw();
    Menu::ShowPanel(this);
    if (auto* backend = PokerBackendManager::Instance()) {
        engine::Ref<HandReplayPanel> self = this;
        backend->GetHand(handId, [self](const engine::Json& reply, auto error) {
            if (auto* panel = self.Get()) panel->Load(reply, error);
        });
    }
}

void HandReplayPanel::Load(const engine::Json& reply, std::optional<BackendError> error) {
    _replay.reset();
    // Emptied because FromReply writes its reason here, and the last branch below puts "The hand
    // cannot be shown: " in front of it.
    _failure.clear();
    if (error)
        _failure = "The hand could not be loaded: " + error->ErrorMessage;
    else if (auto replay = History::HandReplay::FromReply(reply, &_failure)) {
        // The reply is stored only together with a replay that could be read, so copy and save
        // write the hand on show.
        _replay = std::move(replay);
        _reply = reply;
    } else
        _failure = "The hand cannot be shown: " + _failure;
    Redraw();
}

void HandReplayPanel::OnClickCopy() {
    // _replay is what tells whether _reply may be used: after a failed load, _reply still holds an
    // earlier hand.
    if (!_replay) return;
    Say(platform::Clipboard::Of(GetWorld()).SetText(history::HandText(_reply))
            ? "The hand is copied as text."
            : "The clipboard refused the hand's text.");
}

void HandReplayPanel::OnClickSave() {
    if (!_replay || _parts.saveFolder.empty()) return;
    // A reply without a whole-number id is saved as "hand-0.txt".
    const auto id = _reply.is_object() && _reply.contains("id") && _reply["id"].is_number_integer()
                        ? _reply["id"].get<long long>()
                        : 0;
    const std::filesystem::path file =
        std::filesystem::path(_parts.saveFolder) / ("hand-" + std::to_string(id) + ".txt");
    std::error_code error;
    // This form reports an error instead of throwing. The result is not looked at here, because a
    // folder that could not be made shows up when the file fails to open.
    std::filesystem::create_directories(file.parent_path(), error);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << history::HandText(_reply);
    // Closed before the test below, since buffered text may reach the disk only now: a full disk
    // can fail here after the writing seemed to work.
    out.close();
    Say(out ? "Saved to " + file.string() : "The hand could not be saved to " + file.string());
}

// Writes over the caption directly; the words stay until the next Redraw puts the replay's caption
// back.
void HandReplayPanel::Say(std::string text) {
    _said = std::move(text);
    if (_parts.caption) _parts.caption->SetText(_said);
}

void HandReplayPanel::OnClickNext() {
    // Stepping by hand also stops playback, so Redraw must run to turn the button's label back to
    // "Play".
    if (_replay) _replay->Next();
    Redraw();
}

void HandReplayPanel::OnClickPrevious() {
    if (_replay) _replay->Previous();
    Redraw();
}

void HandReplayPanel::OnClickPlay() {
    if (!_replay) return;
    if (_replay->Playing())
        _replay->Pause();
    else
        _replay->Play();
    Redraw();
}

void HandReplayPanel::Update() {
    // Nothing is redrawn while the replay stands still, which also leaves the words set by Say in
    // place.
    if (!_replay || !_replay->Playing()) return;
    _replay->Advance(GetWorld().DeltaTime());
    Redraw();
}

void HandReplayPanel::Redraw() {
    // Views are matched by seat number, not by position in the list: if only seats 0 and 3 played,
    // views 0 and 3 show and the others are hidden.
    for (std::size_t i = 0; i < _parts.seats.size(); ++i) {
        auto& view = _parts.seats[i];
        // Each seat in its own place round the table, as it sat.
        const History::ReplaySeat* seat = nullptr;
        if (_replay)
            for (const auto& s : _replay->Seats())
                if (s.seat == static_cast<int>(i)) seat = &s;
        if (auto* root = view.root.Get()) root->SetActive(seat != nullptr);
        if (!seat) continue;
        if (auto* name = view.name.Get())
            name->SetText(seat->folded ? seat->name + " (folded)" : seat->name);
        if (auto* balance = view.balance.Get()) balance->SetText(std::to_string(seat->balance));
        for (std::size_t k = 0; k < view.cards.size(); ++k) {
            auto* card = view.cards[k].Get();
            if (!card) continue;
            // Views beyond the seat's cards are switched off, so stepping back takes cards off the
            // table again.
            const bool dealt = k < seat->cards.size();
            card->SetActive(dealt);
            if (!dealt) continue;
            // The seat's own face-down card is known here: it shows, as it did to the player.
            const auto& c = seat->cards[k];
            // A face-down card equal to a default Card counts as unknown: it gets no model and
            // stays face down.
            const bool known = c.faceUp || !(c.card == Model::Card{});
            card->SetCardModel(known ? std::optional<Model::Card>(c.card) : std::nullopt);
            card->SetFaceUp(known);
        }
    }
    if (auto* pot = _parts.pot)
        pot->SetText(_replay ? "Pot: " + std::to_string(_replay->Pot()) : "");
    if (auto* caption = _parts.caption) caption->SetText(_replay ? _replay->Caption() : _failure);
    if (auto* position = _parts.position)
        position->SetText(_replay ? std::to_string(_replay->Position()) + " / " +
                                        std::to_string(_replay->Steps())
                                  : "");
    if (auto* play = _parts.play) play->SetText(_replay && _replay->Playing() ? "Pause" : "Play");
}

}  // namespace ZidoDizi

namespace ZidoDizi {

void HandStatsPanel::Open(const std::string& playerId, const std::string& name) {
    if (auto* title = _title.Get()) title->SetText(name);
    if (auto* lines = _lines.Get()) lines->SetText("Loading...");
    Menu::ShowPanel(this);
    if (auto* backend = PokerBackendManager::Instance()) {
        engine::Ref<HandStatsPanel> self = this;
        backend->GetHistoryStats(playerId, [self](const engine::Json& reply, auto error) {
            auto* panel = self.Get();
            // The panel and its text are checked separately, as either may be gone when the reply
            // comes.
            auto* lines = panel ? panel->_lines.Get() : nullptr;
            if (lines)
                lines->SetText(History::StatsText(
                    reply, error ? std::optional<std::string>(error->ErrorMessage) : std::nullopt));
        });
    }
}

}  // namespace ZidoDizi
