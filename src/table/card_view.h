#pragma once
// One card on the table, face up or face down; its picture is the Image on the same object.
#include <optional>

#include "cards/card.h"
#include "engine/component.h"

namespace ZidoDizi {

class Card : public engine::Component {
  public:
    const std::optional<Model::Card>& CardModel() const { return _cardModel; }
    void SetCardModel(std::optional<Model::Card> card);
    bool FaceUp() const { return _faceUp; }
    void SetFaceUp(bool faceUp);
    bool Active() const { return _active; }
    void SetActive(bool active);

  protected:
    void Awake() override;

  private:
    void Redraw();

    bool _active = false;
    bool _faceUp = false;
    std::optional<Model::Card> _cardModel;
};

}  // namespace ZidoDizi
