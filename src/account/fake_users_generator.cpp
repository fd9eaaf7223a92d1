/*
 * Writes the scene's filler players to the log as JSON text, and clears the stored preferences on
 * request.
 */
#include "account/fake_users_generator.h"

#include "account/pref_manager.h"
#include "engine/log.h"

namespace ZidoDizi {

void FakeUsersGenerator::Awake() {
    engine::Log(engine::ToJsonText(_fakeUsers.ToJson()));
}

void DebuggingOptions::DeleteAllPreferences() {
    PrefManager::Clear();
}

}  // namespace ZidoDizi
