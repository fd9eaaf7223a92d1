/*
 * Passes the view's table and seat to the shared betting calculation.
 */
#include "table/rules/seat_view.h"

#include "table/rules/betting.h"

namespace ZidoDizi::Rules {

Chips SeatView::ToCall() const {
    return detail::ToCall(_t, _seat);
}

}  // namespace ZidoDizi::Rules
