#pragma once
// The rows of a list panel, made from a row template under a container and rebuilt whole: the
// leaderboard, the friends list and the invite list keep theirs here.
#include <string>
#include <vector>

#include "engine/game_object.h"
#include "engine/world.h"

namespace ZidoDizi {

template <class Tile>
class TileRows {
  public:
    // The rows whose objects still exist, in the order they were added.
    std::vector<Tile*> Live() const {
        std::vector<Tile*> out;
        for (const auto& t : _tiles)
            if (auto* tile = t.Get()) out.push_back(tile);
        return out;
    }
    bool Empty() const { return _tiles.empty(); }

    void Clear(engine::World& world) {
        for (auto* tile : Live()) {
            // Out of sight at once; the object itself goes at the end of the frame.
            tile->GetGameObject().SetActive(false);
            world.Destroy(&tile->GetGameObject());
        }
        _tiles.clear();
    }

    // A new row from the template, or null when the template is missing or has no Tile.
    Tile* Add(engine::World& world, const std::string& rowTemplate, engine::GameObject* content) {
        if (rowTemplate.empty() || !world.HasTemplate(rowTemplate)) return nullptr;
        engine::GameObject* o = world.Instantiate(rowTemplate, content);
        auto* tile = o ? o->GetComponentInChildren<Tile>(true) : nullptr;
        if (tile) _tiles.emplace_back(tile);
        return tile;
    }

  private:
    std::vector<engine::Ref<Tile>> _tiles;
};

}  // namespace ZidoDizi
