#pragma once
// Authoring help for the "FakeUsers" title data: holds the filler players set in the scene and
// writes them to the log, in the title-data text form, when it is created. The game does not need
// it to run.
#include "account/title_models.h"
#include "engine/component.h"

namespace ZidoDizi {

class FakeUsersGenerator : public engine::Component {
  public:
    void SetFakeUsers(FakeUsers users) { _fakeUsers = std::move(users); }
    const FakeUsers& GetFakeUsers() const { return _fakeUsers; }

  protected:
    void Awake() override;

  private:
    FakeUsers _fakeUsers;
};

// A developer control: erases every preference and the remembered password.
class DebuggingOptions : public engine::Component {
  public:
    void DeleteAllPreferences();
};

}  // namespace ZidoDizi
