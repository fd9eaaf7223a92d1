#pragma once
// Layouts the list screens share: rows stacked one step apart, and a pager that shows a long
// list a page at a time (the leaderboard, the friends list, the invite list).
#include <algorithm>
#include <functional>
#include <vector>

#include "engine/component.h"
#include "engine/game_object.h"
#include "engine/geometry.h"
#include "engine/text.h"
#include "ui/show_hidable.h"

namespace app {

// Lays the rows of a list out from `first`, one `step` apart, each `size` large.
class StackLayout : public engine::Component {
  public:
    engine::Ref<engine::GameObject> content;
    engine::Vec2 first, step, size;

  protected:
    void LateUpdate() override;
};

// Shows a panel's rows a page at a time (a leaderboard may hold a hundred); a fresh list opens
// on the page of its focus row (the player's own), else on the first.
class RowPager : public engine::Component {
  public:
    std::function<std::vector<engine::GameObject*>()> rows;
    std::function<int()> focus;  // index of the row to show first, -1 for none
    engine::Ref<engine::GameObject> controls;
    engine::Ref<engine::Text> pageTxt;
    int perPage = 8;
    float top = -175;
    engine::Vec2 rowSize{600, 44};
    float step = 50;

    void Turn(int by) { _page = std::clamp(_page + by, 0, Pages() - 1); }

  protected:
    void LateUpdate() override;

  private:
    int Pages() const { return std::max(1, static_cast<int>((_count + perPage - 1) / perPage)); }
    const void* _first = nullptr;
    std::size_t _count = 0;
    int _page = 0;
};

// The "<", page number and ">" under a paged list, at `y` in the box; the pager lives on the
// panel's object.
RowPager* AddPager(engine::World& w, engine::GameObject* box, ZidoDizi::ShowHidable* panel,
                   float y);

// The objects of a panel's rows, for a pager.
template <class Tile>
std::vector<engine::GameObject*> RowObjects(const std::vector<Tile*>& tiles) {
    std::vector<engine::GameObject*> out;
    for (auto* t : tiles) out.push_back(&t->GetGameObject());
    return out;
}

}  // namespace app
