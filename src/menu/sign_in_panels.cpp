/*
 * Drives the sign-in forms from a click or key press to the backend's answer. The e-mail, guest
 * and registration handlers check their fields, then hand the backend a completion made by
 * Reporter, which raises the shared busy indicator and later writes the outcome into the status
 * line. While that indicator shows, Enter sends nothing. Each Show raises a counter that the
 * completion remembers, so an answer meant for an earlier opening leaves the status of a later one
 * alone.
 */
#include "menu/sign_in_panels.h"

#include "engine/world.h"
#include "menu/shared_ui_manager.h"
#include "menu/ui_manager.h"

namespace Menu {
namespace {

using ZidoDizi::PokerBackendManager;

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

void SignInPanel::SetFields(std::vector<engine::InputField*> fields) {
    _fields.clear();
    // Dropping the old connections ends them, so wiring the panel again does not make one Enter
    // submit twice.
    _submits.clear();
    std::vector<engine::InputField*> linked;
    for (auto* f : fields) {
        if (!f) continue;
        linked.push_back(f);
        _fields.emplace_back(f);
        _submits.push_back(
            f->OnSubmit.Connect([this](const std::string&) { SubmitFromKeyboard(); }));
    }
    engine::LinkTabOrder(linked);
}

void SignInPanel::OnShowCompleted() {
    ShowHidable::OnShowCompleted();
    // Where typing should go on: a form carried over from another screen is half filled.
    engine::InputField* first = nullptr;
    for (const auto& f : _fields)
        if (auto* field = f.Get(); field && field->GetText().empty()) {
            first = field;
            break;
        }
    if (!first && !_fields.empty()) first = _fields.front().Get();
    if (first) first->ActivateInputField();
}

// A missing indicator or pop-up counts as not showing and blocks nothing.
bool SignInPanel::TakesKeys() const {
    if (!Showing() || CurrentShowState() == ZidoDizi::ShowState::HideAnimation) return false;
    auto* progress = SharedUIManager::ProgressPanel();
    auto* popUp = SharedUIManager::PopUpPanel();
    return !(progress && progress->Showing()) && !(popUp && popUp->Showing());
}

void SignInPanel::SubmitFromKeyboard() {
    if (TakesKeys()) Submit();
}

void SignInPanel::Update() {
    auto& world = GetWorld();
    // A focused field reports Enter through its own OnSubmit; handling the key here too would send
    // the form twice.
    if (engine::FocusedInputField(world) || !TakesKeys() || _fields.empty()) return;
    const auto& input = world.GetInput();
    if (input.GetKeyDown(engine::Key::Return)) Submit();
    if (input.GetKeyDown(engine::Key::Tab)) {
        // On the registration form Tab enters at the name, Shift+Tab at the password.
        auto& edge = input.GetKey(engine::Key::Shift) ? _fields.back() : _fields.front();
        if (auto* field = edge.Get()) field->ActivateInputField();
    }
}

// Takes down the indicator that a successful request leaves up, or that a request still running
// has raised.
void SignInPanel::OnDeactivated() {
    ShowHidable::OnDeactivated();
    HideProgress();
}

void SignInPanel::Status(const std::string& text, engine::Color color) {
    if (auto* s = _statusTxt.Get()) {
        s->SetText(text);
        s->SetColor(color);
    }
}

// Stops at the first gap, and an unwired field counts as one: with the e-mail typed and the
// password empty, the password gets the focus and the caller sends nothing.
bool SignInPanel::FieldsFilled(const std::vector<engine::InputField*>& fields) {
    for (auto* f : fields)
        if (!f || f->GetText().empty()) {
            Status(FIELDS_MISSING, STATUS_RED);
            // Typing goes on where something is missing.
            if (f) f->ActivateInputField();
            return false;
        }
    return true;
}

PokerBackendManager::Completion SignInPanel::Reporter(std::string successText) {
    // What an earlier attempt said is over; this one reports in its turn.
    Status("", STATUS_RED);
    ShowProgress();
    engine::Ref<SignInPanel> self = this;
    // If the panel closes at opening 1 and reopens as 2, the first answer finds 1 != 2 and its
    // text is dropped.
    const int opening = _opening;
    return [self, successText, opening](std::optional<ZidoDizi::BackendError> error) {
        SignInPanel* panel = self.Get();
        if (!panel) return;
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
        // The indicator stays up on purpose here: TakesKeys refuses another Enter during the
        // second before Exit, and OnDeactivated lowers it.
        panel->StartRoutine(panel->ExitAfter(1));
    };
}

engine::Routine SignInPanel::ExitAfter(float seconds) {
    co_await engine::WaitSeconds{seconds};
    // The panel may have been closed during the wait.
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
    // On an error the panel stays open for another choice; the indicator goes down either way,
    // even when the panel is gone.
    backend->LogInWithFacebook([self](std::optional<std::runtime_error> error) {
        if (!error) HidePanel(self.Get());
        HideProgress();
    });
}

void LogInEmailPanel::OnClickLogIn() {
    if (!FieldsFilled({_emailTextField.Get(), _passwordTextField.Get()})) return;
    // Reporter runs as an argument of the call, so the indicator goes up only when there is a
    // backend to answer.
    if (auto* backend = PokerBackendManager::Instance())
        backend->LogInBackendUser(TextOf(_emailTextField), TextOf(_passwordTextField),
                                  Reporter("Logged In Successfully!"));
}

void LogInEmailPanel::OnClickRegister() {
    // The text is handed over before the panel shows, so OnShowCompleted picks the focus by what
    // is still empty.
    if (auto* ui = UIManager::Instance(); ui && ui->RegisterPanel()) {
        ui->RegisterPanel()->TakeTyped(TextOf(_emailTextField), TextOf(_passwordTextField));
        ShowPanel(ui->RegisterPanel());
    }
    HidePanel(this);
}

void RegisterPanel::TakeTyped(const std::string& email, const std::string& password) {
    // Empty text is skipped so that it does not wipe what the registration form already holds.
    if (auto* f = _emailTextField.Get(); f && !email.empty()) f->SetText(email);
    if (auto* f = _passwordTextField.Get(); f && !password.empty()) f->SetText(password);
}

void LogInAsGuestPanel::OnClickLogIn() {
    if (!FieldsFilled({_nameTextField.Get()})) return;
    if (auto* backend = PokerBackendManager::Instance())
        backend->LogInAsGuest(TextOf(_nameTextField), Reporter("Logged In Successfully!"));
}

void RegisterPanel::OnClickRegister() {
    if (!FieldsFilled({_nameTextField.Get(), _emailTextField.Get(), _passwordTextField.Get()}))
        return;
    if (auto* backend = PokerBackendManager::Instance())
        backend->RegisterBackendUser(TextOf(_nameTextField), TextOf(_emailTextField),
                                     TextOf(_passwordTextField),
                                     Reporter("Registered Successfully!"));
}

}  // namespace Menu
