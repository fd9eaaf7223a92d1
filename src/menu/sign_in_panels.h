#pragma once
// The sign-in screens: the choice of method, e-mail, guest and registration. Each checks that its
// fields are filled, shows the busy indicator while the request runs and reports in its status
// line. From the keyboard: Tab and Shift+Tab go through the fields, Enter sends the form.
#include <optional>
#include <string>
#include <vector>

#include "account/poker_backend_manager.h"
#include "engine/event.h"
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
    // The fields in their tab order. Typing goes to the first empty one as soon as the panel is
    // open; Enter in any of them sends the form.
    void SetFields(std::vector<engine::InputField*> fields);
    // What the panel's main button does.
    virtual void Submit() = 0;

  protected:
    void OnShowCompleted() override;
    void OnDeactivated() override;
    // Enter and Tab while no field has the focus (after a click beside them).
    void Update() override;
    // False (with the message) when any of the fields is empty.
    bool FieldsFilled(const std::vector<engine::InputField*>& fields);
    // Runs a request with the busy indicator up and reports its outcome.
    ZidoDizi::PokerBackendManager::Completion Reporter(std::string successText);
    void Status(const std::string& text, engine::Color color);

  private:
    engine::Routine ExitAfter(float seconds);
    // Enter sends the form only while nothing else is in the way: not while a request runs (the
    // busy indicator is up), a pop-up asks or the panel is already leaving.
    void SubmitFromKeyboard();
    bool TakesKeys() const;

    engine::Ref<engine::Text> _statusTxt;
    std::vector<engine::Ref<engine::InputField>> _fields;
    std::vector<engine::ScopedConnection> _submits;  // end with the panel
    int _opening = 0;                                // counts the times the panel opened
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
    // The registration takes over what was typed here.
    void OnClickRegister();
    void Submit() override { OnClickLogIn(); }
    void Wire(engine::Text* status, engine::InputField* email, engine::InputField* password) {
        SetStatusText(status);
        SetFields({email, password});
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
    void Submit() override { OnClickLogIn(); }
    void Wire(engine::Text* status, engine::InputField* name) {
        SetStatusText(status);
        SetFields({name});
        _nameTextField = name;
    }

  private:
    engine::Ref<engine::InputField> _nameTextField;
};

class RegisterPanel : public SignInPanel {
  public:
    void OnClickRegister();
    void Submit() override { OnClickRegister(); }
    // The e-mail address and password typed on the sign-in screen, where something was typed.
    void TakeTyped(const std::string& email, const std::string& password);
    void Wire(engine::Text* status, engine::InputField* name, engine::InputField* email,
              engine::InputField* password) {
        SetStatusText(status);
        SetFields({name, email, password});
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
