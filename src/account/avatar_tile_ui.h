#pragma once
// One avatar in the avatar choice: shows the picture of its address and tells when it is clicked.
#include <memory>
#include <string>

#include "account/image_task.h"
#include "engine/component.h"
#include "engine/event.h"
#include "engine/image.h"
#include "engine/pointer_handler.h"

namespace ZidoDizi {

class AvatarTileUI : public engine::Component, public engine::PointerHandler {
  public:
    engine::Event<AvatarTileUI*> Clicked;

    const std::string& Url() const { return _url; }
    // Stops a picture on its way, then fetches the new one while the tile is active.
    void SetUrl(const std::string& url);
    bool Selected() const { return _selected; }
    void SetSelected(bool selected);

    // Scene data; the effect may be absent.
    void Wire(engine::Image* img, engine::GameObject* selectedEffect) {
        _img = img;
        _selectedEffect = selectedEffect;
    }
    const std::shared_ptr<ImageTask>& ImgTask() const { return _imgTask; }

    void OnPointerClick(engine::Vec2) override { Clicked(this); }

  protected:
    void OnEnable() override;
    void OnDisable() override { _imgTask = nullptr; }

  private:
    engine::Routine ShowPicture(std::string url);

    engine::Ref<engine::GameObject> _selectedEffect;
    engine::Ref<engine::Image> _img;
    bool _selected = false;
    std::string _url;
    std::shared_ptr<ImageTask> _imgTask;
};

}  // namespace ZidoDizi
