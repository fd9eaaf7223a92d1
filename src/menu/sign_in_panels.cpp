/*
 * Carries the sign-in and registration panels from button click to result. A click checks the
 * required fields, then starts a backend request with the callback made by Reporter, which shows
 * the outcome and closes the panel after a success. The opening counter, raised by each Show, ties
 * an answer to the opening that asked for it. The group panel only leads to the other panels,
 * except for Facebook, which it handles itself.
 */
#include "menu/sign_in_panels.h"

#include "engine/world.h"
#include "menu/shared_ui_manager.h"
#include "menu/ui_manager.h"

namespace Menu {
namespace {

using ZidoDizi::PokerBackendManager;

// An unset field reads as empty text.
std::string TextOf(const engine::Ref<engine::InputField>& f) {
    return f ? f->GetText() : "";
}

}  // namespace

void SignInPanel::Show(bool animate, std::function<void()> completed) {
    // A fresh opening: whatever an earlier attempt said, or still has to say, is over.
    ++_opening;
    Status("", STATUS_RED);
    ShowHidable::Show(animate, std::move(completed));
}

void SignInPanel::OnShowCompleted() {
    ShowHidable::OnShowCompleted();
    if (auto* field = _firstField.Get()) field->ActivateInputField();
}

void SignInPanel::OnDeactivated() {
    ShowHidable::OnDeactivated();
    // Also ends the indicator after a successful sign-in, where Reporter's callback leaves it up.
    HideProgress();
}

void SignInPanel::Status(const std::string& text, engine::Color color) {
    if (auto* s = _statusTxt.Get()) {
        s->SetText(text);
        s->SetColor(color);
    }
}

// Stops at the first empty or unset field and shows the message, so callers just return on false.
bool SignInPanel::FieldsFilled(const std::vector<engine::InputField*>& fields) {
    for (auto* f : fields)
        if (!f || f->GetText().empty()) {
            Status(FIELDS_MISSING, STATUS_RED);
            return false;
        }
    return true;
}

// Shows the busy indicator at once, not when the callback runs, so call it only as part of
// starting a request. The callback may outlive the panel and therefore holds a Ref to it.
PokerBackendManager::Completion SignInPanel::Reporter(std::string successText) {
    ShowProgress();
    engine::Ref<SignInPanel> self = this;
    const int opening = _opening;
    return [self, successText, opening](std::optional<ZidoDizi::BackendError> error) {
        SignInPanel* panel = self.Get();
        if (!panel) return;
        // If the panel was closed and reopened during the request, the counter went from 1 to 2,
        // say, and the old answer must not write its status into the new attempt.
        if (panel->_opening != opening || !panel->Showing()) {
            // The panel was closed (or opened anew) while the request ran.
            HideProgress();
            return;
        }
        if (error) {
            panel->Status(error->ErrorMessage, STATUS_RED);
            HideProgress();
            return;
        }
        panel->Status(successText, STATUS_GREEN);
        // The success text stays for one second. The indicator is not hidden here; that happens
        // when the panel is deactivated.
        panel->StartRoutine(panel->ExitAfter(1));
    };
}

engine::Routine SignInPanel::ExitAfter(float seconds) {
    co_await engine::WaitSeconds{seconds};
    // The player may have closed the panel during the wait.
    if (Showing()) Exit();
}

void LogInGroupPanel::OnClickLogInWithEmail() {
    if (auto* ui = UIManager::Instance()) ShowPanel(ui->LogInEmailPanel());
    HidePanel(this);
}

void LogInGroupPanel::OnClickLogInAsGuest() {
    if (auto* ui = UIManager::Instance()) ShowPanel(ui->LogInAsGuestPanel());
    HidePanel(this);
}

void LogInGroupPanel::OnClickLogInWithFacebook() {
    auto* backend = PokerBackendManager::Instance();
    if (!backend) return;
    ShowProgress();
    engine::Ref<LogInGroupPanel> self = this;
    backend->LogInWithFacebook([self](std::optional<std::runtime_error> error) {
        // A failure leaves the choice open for another try. The Ref yields nothing if the panel is
        // gone, which HidePanel accepts.
        if (!error) HidePanel(self.Get());
        HideProgress();
    });
}

void LogInEmailPanel::OnClickLogIn() {
    // Checked before Reporter is called, so missing input never brings up the busy indicator.
    if (!FieldsFilled({_emailTextField.Get(), _passwordTextField.Get()})) return;
    if (auto* backend = PokerBackendManager::Instance())
        backend->LogInBackendUser(TextOf(_emailTextField), TextOf(_passwordTextField),
                                  Reporter("Logged In Successfully!"));
}

// Opens the registration panel in place of this one.
void LogInEmailPanel::OnClickRegister() {
    if (auto* ui = UIManager::Instance()) ShowPanel(ui->RegisterPanel());
    HidePanel(this);
}

void LogInAsGuestPanel::OnClickLogIn() {
    if (!FieldsFilled({_nameTextField.Get()})) return;
    if (auto* backend = PokerBackendManager::Instance())
        backend->LogInAsGuest(TextOf(_nameTextField), Reporter("Logged In Successfully!"));
}

void RegisterPanel::OnClickRegister() {
    if (!FieldsFilled({_nameTextField.Get(), _emailTextField.Get(), _passwordTextField.Get()}))
        return;
    // Reporter is called only when there is a backend; without one the click has no effect and no
    // indicator is left showing.
    if (auto* backend = PokerBackendManager::Instance())
        backend->RegisterBackendUser(TextOf(_nameTextField), TextOf(_emailTextField),
                                     TextOf(_passwordTextField),
                                     Reporter("Registered Successfully!"));
}

}  // namespace Menu
