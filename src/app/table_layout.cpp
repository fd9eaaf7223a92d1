#include "app/table_layout.h"

namespace app {

engine::Vec2 CardPlace(int seat, int index) {
    const engine::Vec2 c = SEAT_CENTRES[seat];
    // Cards lie between the seat and the table's middle: beside the seat on the sides, above it
    // at the bottom and below it at the top.
    const float step = seat == 0 ? 46 : 30;
    engine::Vec2 first;
    if (seat == 0)
        first = {c.x + 90, c.y - 10};
    else if (seat == 1 || seat == 4)
        first = {seat == 1 ? c.x + 100 : c.x - 100 - 4 * step, c.y - 30};
    else
        first = {seat == 2 ? c.x + 95 : c.x - 95 - 4 * step, c.y + 20};
    return {first.x + step * index, first.y};
}

}  // namespace app
