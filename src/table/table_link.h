#pragma once
// A table whose rules run elsewhere (the server's table service): the dealer plays back the events
// it is handed, as they come, and sends the seats' moves here.
#include "table/rules/commands.h"

namespace ZidoDizi {

class TableLink {
  public:
    virtual ~TableLink() = default;
    // A seat's move for the rules wherever they run; their answer comes back as events.
    virtual void Ask(const Rules::CommandBody& move) = 0;
};

}  // namespace ZidoDizi
