/*
 * Asks the player how a purchase should end, one question at a time. Ask queues a product with its
 * callback, ShowFirst displays the front one, and Choose answers it and moves on to the next or
 * hides the dialog.
 */
#include "rewards/stand_in_store_dialog.h"

#include "account/resource_manager.h"
#include "ui/code_extensions.h"

namespace ZidoDizi {

void StandInStoreDialog::Ask(const std::string& productId, std::function<void(Outcome)> answer) {
    _questions.push_back({productId, std::move(answer)});
    // With a question already on screen the new one waits; Choose brings it up.
    if (_questions.size() == 1) ShowFirst();
}

void StandInStoreDialog::ShowFirst() {
    if (_questions.empty()) return;
    const std::string& id = _questions.front().productId;
    // An id that matches no product is shown as it is.
    std::string what = id;
    for (const auto& p : ResourceManager::Products())
        if (p.ProductId() == id)
            what = CodeExtensions::ToShortString(p.Value()) + " chips for " + p.Price();
    if (_messageTxt)
        _messageTxt->SetText("Buy " + what +
                             "?\nThis build has no real store: choose how the purchase ends. "
                             "\"Approve later\" is paid while the game is closed and "
                             "arrives at the next start.");
    Show(true, nullptr);
}

void StandInStoreDialog::Choose(Outcome outcome) {
    if (_questions.empty()) return;
    auto answer = std::move(_questions.front().answer);
    // Removed before the callback runs, so a callback that calls Ask adds to a queue without the
    // answered question.
    _questions.pop_front();
    if (answer) answer(outcome);
    if (!_questions.empty())
        ShowFirst();
    else if (Showing())
        Hide(true, nullptr);
}

void StandInStoreDialog::OnDeactivated() {
    ShowHidable::OnDeactivated();
    // Closed some other way (a scene change): what was still asked is cancelled, never lost.
    auto left = std::move(_questions);
    // A moved-from deque has no guaranteed content, so it is emptied explicitly before the
    // callbacks run.
    _questions.clear();
    for (auto& q : left)
        if (q.answer) q.answer(Outcome::Cancel);
}

}  // namespace ZidoDizi
