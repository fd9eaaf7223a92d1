#pragma once
// The sign-in screens: the choice of method, e-mail, guest and registration. Each checks that its
// fields are filled, shows the busy indicator while the request runs and reports in its status
// line.
#include <optional>
#include <string>
#include <vector>

#include "account/poker_backend_manager.h"
#include "engine/input_field.h"
#include "engine/text.h"
#include "ui/show_hidable.h"

namespace Menu {

inline constexpr const char* FIELDS_MISSING = "Some Of the Fields are Missing!";
inline constexpr engine::Color STATUS_RED{0.9f, 0.2f, 0.2f, 1};
inline constexpr engine::Color STATUS_GREEN{0.2f, 0.8f, 0.3f, 1};

class SignInPanel : public ZidoDizi::ShowHidable {
  public:
    void Show(bool animate, std::function<void()> completed) override;
    void SetStatusText(engine::Text* status) { _statusTxt = status; }
    engine::Text* StatusText() const { return _statusTxt.Get(); }
    // Typing goes to this field as soon as the panel is open.
    void SetFirstField(engine::InputField* field) { _firstField = field; }

  protected:
    void OnShowCompleted() override;
    void OnDeactivated() override;
    // False (with the message) when any of the fields is empty.
    bool FieldsFilled(const std::vector<engine::InputField*>& fields);
    // Runs a request with the busy indicator up and reports its outcome.
    ZidoDizi::PokerBackendManager::Completion Reporter(std::string successText);
    void Status(const std::string& text, engine::Color color);

  private:
    engine::Routine ExitAfter(float seconds);
    engine::Ref<engine::Text> _statusTxt;
    engine::Ref<engine::InputField> _firstField;
    int _opening = 0;  // counts the times the panel opened
};

class LogInGroupPanel : public ZidoDizi::ShowHidable {
  public:
    void OnClickLogInWithEmail();
    void OnClickLogInAsGuest();
    void OnClickLogInWithFacebook();
};

class LogInEmailPanel : public SignInPanel {
  public:
    void OnClickLogIn();
    void OnClickRegister();
    void Wire(engine::Text* status, engine::InputField* email, engine::InputField* password) {
        SetStatusText(status);
        SetFirstField(email);
        _emailTextField = email;
        _passwordTextField = password;
    }

  private:
    engine::Ref<engine::InputField> _emailTextField;
    engine::Ref<engine::InputField> _passwordTextField;
};

class LogInAsGuestPanel : public SignInPanel {
  public:
    void OnClickLogIn();
    void Wire(engine::Text* status, engine::InputField* name) {
        SetStatusText(status);
        SetFirstField(name);
        _nameTextField = name;
    }

  private:
    engine::Ref<engine::InputField> _nameTextField;
};

class RegisterPanel : public SignInPanel {
  public:
    void OnClickRegister();
    void Wire(engine::Text* status, engine::InputField* name, engine::InputField* email,
              engine::InputField* password) {
        SetStatusText(status);
        SetFirstField(name);
        _nameTextField = name;
        _emailTextField = email;
        _passwordTextField = password;
    }

  private:
    engine::Ref<engine::InputField> _nameTextField;
    engine::Ref<engine::InputField> _emailTextField;
    engine::Ref<engine::InputField> _passwordTextField;
};

}  // namespace Menu
