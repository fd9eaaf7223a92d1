#pragma once
// The persistent root: service objects that must outlive scene changes hang under it.
#include <string>

#include "engine/component.h"
#include "engine/game_object.h"

namespace ZidoDizi {

class DontDestroyMono : public engine::Component {
  public:
    // Made on first use, and kept across scene loads.
    static DontDestroyMono* Instance();
    static engine::GameObject* CreateChild(const std::string& name);

  protected:
    void Awake() override;
};

// An empty host for routines that belong to no screen.
class SimpleMono : public engine::Component {};

}  // namespace ZidoDizi
