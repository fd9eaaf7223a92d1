#pragma once
// The chip leaderboard: the top players by "Coins", fetched fresh each time the panel opens,
// with the player's own row marked, an error text with a retry button when the fetch fails.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "account/image_task.h"
#include "account/user.h"
#include "engine/component.h"
#include "engine/image.h"
#include "engine/text.h"
#include "ui/show_hidable.h"
#include "ui/tile_rows.h"

namespace Menu {

// A player's name cut to at most maxLetters letters (UTF-8 code points), the cut marked with
// "...": labels do not clip, and a name may be thousands of bytes long.
std::string FitName(const std::string& name, std::size_t maxLetters);
inline constexpr std::size_t ROW_NAME_LETTERS = 20;

class LeaderBoardTileUI : public engine::Component {
  public:
    struct ViewModel {
        int No = 0;  // position, from 1
        bool IsMine = false;
        ZidoDizi::User User;
    };

    const ViewModel& MViewModel() const { return _mViewModel; }
    void SetMViewModel(ViewModel model);

    // Scene data: the labels, the picture, the own-row marker and the two name colours
    // (normal, own).
    void Wire(engine::Text* no, engine::Text* name, engine::Text* coins, engine::Image* img,
              engine::GameObject* mineEffect, std::array<engine::Color, 2> nameColors) {
        _noTxt = no;
        _nameTxt = name;
        _coinTxt = coins;
        _img = img;
        _mineEffect = mineEffect;
        _normalAndMineNameTxtColors = nameColors;
    }
    const std::shared_ptr<ZidoDizi::ImageTask>& ImgTask() const { return _imageTask; }

  private:
    engine::Routine ShowPicture(std::string url);

    engine::Ref<engine::Text> _nameTxt;
    engine::Ref<engine::Text> _noTxt;
    engine::Ref<engine::Text> _coinTxt;
    engine::Ref<engine::Image> _img;
    engine::Ref<engine::GameObject> _mineEffect;
    std::array<engine::Color, 2> _normalAndMineNameTxtColors{engine::WHITE, engine::WHITE};
    ViewModel _mViewModel;
    std::shared_ptr<ZidoDizi::ImageTask> _imageTask;
};

class LeadersBoardPanel : public ZidoDizi::ShowHidable {
  public:
    static constexpr const char* STATISTIC = "Coins";
    static constexpr const char* ERROR_TEXT = "*Something went wrong";
    static constexpr const char* SIGNED_OUT_TEXT = "Sign in to see the leaderboard";

    void Wire(engine::GameObject* content, engine::GameObject* loadingEffect,
              std::string rowTemplate, engine::GameObject* errorGroup, engine::Text* errorTxt) {
        _content = content;
        _loadingEffect = loadingEffect;
        _rowTemplate = std::move(rowTemplate);
        _errorGroup = errorGroup;
        _errorTxt = errorTxt;
    }

    void OnClickTryAgain();
    std::vector<LeaderBoardTileUI*> Tiles() const { return _tiles.Live(); }

    void OnActivated() override;

  private:
    void Load();
    void OnResult(int generation, std::vector<ZidoDizi::User> users, bool failed);

    engine::Ref<engine::GameObject> _content;
    engine::Ref<engine::GameObject> _loadingEffect;
    std::string _rowTemplate;
    engine::Ref<engine::GameObject> _errorGroup;
    engine::Ref<engine::Text> _errorTxt;
    ZidoDizi::TileRows<LeaderBoardTileUI> _tiles;
    // Counts the loads: an answer to an earlier one (the panel was reopened or retried while it
    // travelled) would otherwise add a second set of rows.
    int _generation = 0;
    // Set while this component lives; answers arriving after it is gone find it expired.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace Menu
