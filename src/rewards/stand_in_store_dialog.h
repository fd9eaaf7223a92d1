#pragma once
// The stand-in store's question to the player: this desktop build has no real store, so each
// purchase asks how it should end. Questions asked while one is open wait their turn.
#include <deque>
#include <functional>
#include <string>

#include "engine/text.h"
#include "platform/purchase_service.h"
#include "ui/show_hidable.h"

namespace ZidoDizi {

class StandInStoreDialog : public ShowHidable {
  public:
    using Outcome = platform::StandInStore::Outcome;

    void Ask(const std::string& productId, std::function<void(Outcome)> answer);
    // Bound to the dialog's buttons.
    void Choose(Outcome outcome);

    void Wire(engine::Text* message) { _messageTxt = message; }

  protected:
    void OnDeactivated() override;

  private:
    struct Question {
        std::string productId;
        std::function<void(Outcome)> answer;
    };
    void ShowFirst();

    engine::Ref<engine::Text> _messageTxt;
    std::deque<Question> _questions;
};

}  // namespace ZidoDizi
