#pragma once
// The base of every screen, dialog and overlay: it shows and hides its object, through the
// animator's "Show" and "Hide" states when it has one, and tells when a transition is over.
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/animator.h"
#include "engine/component.h"
#include "engine/event.h"
#include "engine/game_object.h"

namespace ZidoDizi {

enum class ShowState : std::int32_t { ShowAnimation = 0, Show = 1, HideAnimation = 2, Hide = 3 };

// What the back key (Escape, the phone's back button) does while a panel is the topmost one shown.
enum class BackKey {
    Closes,         // closes the panel, as its "X" does
    Waits,          // nothing: the panel waits for its own answer (a pop-up, the busy indicator)
    PassesThrough,  // the panel below decides (a notice, the screen itself)
};

class IShowHideable {
  public:
    virtual ~IShowHideable() = default;
    // Raised whenever the panel's object is activated or deactivated through Showing.
    engine::Event<IShowHideable*> ShowStateChanged;
    virtual bool Showing() const = 0;
    virtual ShowState CurrentShowState() const = 0;
    virtual void Show(bool animate, std::function<void()> onFinished) = 0;
    virtual void Hide(bool animate, std::function<void()> onFinished) = 0;
};

class ShowHidable : public engine::Component, public IShowHideable {
  public:
    static const int SHOW_HASH;
    static const int HIDE_HASH;

    bool Showing() const override;
    ShowState CurrentShowState() const override { return _currentShowState; }

    void Show(bool animate, std::function<void()> completed) override;
    virtual void OnShowCompleted() {}
    virtual void OnActivated();
    virtual void OnDeactivated();
    void Hide(bool animate, std::function<void()> completed) override;
    virtual void OnHideCompleted() {}

    void Exit() { Hide(true, nullptr); }

    // How this panel takes the back key (see BackKey); most panels close.
    virtual BackKey OnBackKey() const { return BackKey::Closes; }

    // Scene data.
    void SetAnimator(engine::Animator* animator) { _anim = animator; }
    engine::Animator* GetAnimator() const { return _anim.Get(); }
    void AddDependObject(engine::GameObject* object) { _dependObjects.emplace_back(object); }

  protected:
    void SetShowing(bool showing);
    void SetCurrentShowState(ShowState state);

    void OnEnable() override { OnActivated(); }
    void OnDisable() override { OnDeactivated(); }

  private:
    // A target for the scene to bind; nothing in the code calls it.
    [[maybe_unused]] void ShowCommand() { Show(true, nullptr); }
    bool AnimationReached(int hash) const;
    void LetPointerThrough(bool through);

    engine::Ref<engine::Animator> _anim;
    std::vector<engine::Ref<engine::GameObject>> _dependObjects;
    ShowState _currentShowState = ShowState::Hide;
};

}  // namespace ZidoDizi
