#pragma once
// The stand-in social network's sign-in screen: the list of its test identities, one row each;
// a tap signs in as that identity, closing the panel cancels.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/button.h"
#include "engine/text.h"
#include "platform/standin_social_sdk.h"
#include "ui/show_hidable.h"

namespace Menu {

// One identity's row (made from the row template): its name and the button that picks it.
class IdentityRow : public engine::Component {
  public:
    void Wire(engine::Text* name, engine::Button* button) {
        _name = name;
        _button = button;
    }
    engine::Text* Name() const { return _name.Get(); }
    engine::Button* GetButton() const { return _button.Get(); }

  private:
    engine::Ref<engine::Text> _name;
    engine::Ref<engine::Button> _button;
};

class SocialIdentityPanel : public ZidoDizi::ShowHidable {
  public:
    // Makes the panel of the loaded scene the network's picker in this World; where a scene has
    // none (the table), the network's sign-in is cancelled.
    static void InstallPicker(engine::World& world);

    // Scene data: the row template's name and the container the rows go in.
    void Wire(std::string rowTemplate, engine::GameObject* content) {
        _rowTemplate = std::move(rowTemplate);
        _content = content;
    }

    // Shows the identities; `chosen` gets the picked id, or none when the panel closes first.
    void Offer(const std::vector<platform::StandInIdentity>& identities,
               std::function<void(std::optional<std::string>)> chosen);
    void Pick(const std::string& id);
    std::vector<IdentityRow*> Rows() const;

    void OnDeactivated() override;

  protected:
    void OnDestroy() override;

  private:
    void Answer(std::optional<std::string> id);

    std::string _rowTemplate;
    engine::Ref<engine::GameObject> _content;
    std::vector<engine::Ref<IdentityRow>> _rows;
    std::function<void(std::optional<std::string>)> _chosen;
};

}  // namespace Menu
