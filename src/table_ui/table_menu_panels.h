#pragma once
// The table's menu bar and game-over panel, one behaviour for both kinds of table: the menu bar
// leaves the table after a confirmation, the game-over panel goes back to the menu. The
// single-player bar adds the restart, the online one the chat.
#include "engine/object.h"
#include "ui/show_hidable.h"

namespace ZidoDizi {

class TableMenuBar : public ShowHidable {
  public:
    void OnClickMenu();
};

class TableGameOverPanel : public ShowHidable {
  public:
    void OnClickExit();
};

}  // namespace ZidoDizi

namespace ZidoDizi::SinglePlayer {

// The in-game menu: leave or restart, each after a confirmation.
class MainMenuPanel : public TableMenuBar {
  public:
    void OnClickRestart();
};

using GameOverPanel = TableGameOverPanel;

}  // namespace ZidoDizi::SinglePlayer

namespace ZidoDizi::MultiPlayer {

// The online table's menu bar: leave (after a confirmation) and chat.
class MainMenuPanel : public TableMenuBar {
  public:
    void OnClickChat();
    void Wire(ShowHidable* chatPanel) { _chatPanel = chatPanel; }

  private:
    engine::Ref<ShowHidable> _chatPanel;
};

using GameOverPanel = TableGameOverPanel;

}  // namespace ZidoDizi::MultiPlayer
