/*
 * Moves a panel through its show states and keeps the object's active flag in step with them. Show
 * and Hide enter an animated state first, then either play the animation and leave a LateCall
 * polling AnimationReached, or go straight to the final state. The caller's callback runs after
 * that final state is set.
 */
#include "ui/show_hidable.h"

#include "engine/canvas_group.h"
#include "engine/errors.h"
#include "ui/late_call.h"

namespace ZidoDizi {

const int ShowHidable::SHOW_HASH = engine::Animator::StringToHash("Show");
const int ShowHidable::HIDE_HASH = engine::Animator::StringToHash("Hide");

bool ShowHidable::Showing() const {
    return GetGameObject().ActiveSelf();
}

void ShowHidable::SetShowing(bool showing) {
    // Setting the value it already has raises no event, so listeners hear of real changes only.
    if (showing == GetGameObject().ActiveSelf()) return;
    GetGameObject().SetActive(showing);
    ShowStateChanged(this);
}

void ShowHidable::SetCurrentShowState(ShowState state) {
    if (state == _currentShowState) return;
    const bool active = GetGameObject().ActiveSelf();
    // HideAnimation matches neither branch, so the object stays active while it animates out.
    if ((state == ShowState::ShowAnimation || state == ShowState::Show) && !active)
        SetShowing(true);
    else if (state == ShowState::Hide && active)
        SetShowing(false);
    // A ShowStateChanged listener has run by now, and it still read the previous state.
    _currentShowState = state;
}

bool ShowHidable::AnimationReached(int hash) const {
    const engine::Animator* anim = _anim.Get();
    if (!anim) return true;  // the animator went away: nothing left to wait for
    const auto info = anim->GetCurrentAnimatorStateInfo(0);
    // Both tests are needed: a time of 1 in another state says nothing about the awaited one.
    return info.shortNameHash == hash && info.normalizedTime >= 0.99f;
}

void ShowHidable::LetPointerThrough(bool through) {
    auto* group = GetComponent<engine::CanvasGroup>();
    // A panel without a group has nothing to undo, so the group is added only at the first
    // animated hide.
    if (!group && !through) return;
    if (!group) group = GetGameObject().AddComponent<engine::CanvasGroup>();
    group->SetBlocksRaycasts(!through);
}

void ShowHidable::Show(bool animate, std::function<void()> completed) {
    LetPointerThrough(false);
    SetCurrentShowState(ShowState::ShowAnimation);
    if (animate && _anim) {
        _anim->Play(SHOW_HASH);
        LateCall::Create(&GetGameObject())
            ->Call([this] { return AnimationReached(SHOW_HASH); },
                   [this, completed] {
                       SetCurrentShowState(ShowState::Show);
                       OnShowCompleted();
                       if (completed) completed();
                   });
        return;
    }
    SetCurrentShowState(ShowState::Show);
    OnShowCompleted();
    if (completed) completed();
}

void ShowHidable::Hide(bool animate, std::function<void()> completed) {
    // A panel in its hide animation is still active and passes this check; a hidden one throws.
    if (!Showing()) throw engine::InvalidOperation();
    SetCurrentShowState(ShowState::HideAnimation);
    if (animate && _anim) {
        // A panel on its way out takes no more clicks: the next one is for what lies under it.
        LetPointerThrough(true);
        _anim->Play(HIDE_HASH);
        LateCall::Create(&GetGameObject())
            ->Call([this] { return AnimationReached(HIDE_HASH); },
                   [this, completed] {
                       SetCurrentShowState(ShowState::Hide);
                       OnHideCompleted();
                       if (completed) completed();
                   });
        return;
    }
    SetCurrentShowState(ShowState::Hide);
    if (completed) completed();
}

void ShowHidable::OnActivated() {
    for (auto& o : _dependObjects) o->SetActive(true);
}

void ShowHidable::OnDeactivated() {
    for (auto& o : _dependObjects)
        if (o) o->SetActive(false);
}

}  // namespace ZidoDizi
