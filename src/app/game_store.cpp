#include "app/game_store.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "account/resource_manager.h"
#include "account/title_models.h"
#include "engine/log.h"
#include "platform/credential_store.h"
#include "platform/purchase_service.h"
#include "rewards/stand_in_store_dialog.h"
#include "services/rooms/token_verifier.h"

namespace app {

namespace {

std::string ChooseSecret(engine::World& world) {
    // An unset or empty variable, or one that is too short, falls through to the stored secret
    // instead of stopping the game.
    if (const char* given = std::getenv(STORE_SECRET_VARIABLE); given && *given) {
        if (std::string(given).size() >= services::rooms::TokenVerifier::MIN_SECRET_BYTES)
            return given;
        engine::Log(std::string(STORE_SECRET_VARIABLE) +
                    " is shorter than 32 bytes and is not used");
    }
    auto& secrets = platform::CredentialStore::Of(world);
    if (auto stored = secrets.Get(STORE_SECRET_CREDENTIAL); stored && !stored->empty())
        return *stored;
    std::string secret = platform::StandInStore::NewSecret();
    // Kept or not, this run signs and checks with it; a purchase left pending with a secret that
    // was not kept cannot be credited later, so say so.
    if (!secrets.Set(STORE_SECRET_CREDENTIAL, secret))
        engine::Log(
            "The store's secret could not be kept; purchases left pending in this run "
            "cannot be credited in a later one");
    return secret;
}

// One secret per World: the store and the embedded backend must agree even when it could not be
// kept.
struct ChosenSecret {
    std::string secret;
};

}  // namespace

std::string StandInStoreSecret(engine::World& world) {
    auto& chosen = world.Static<ChosenSecret>().secret;
    // Empty means not chosen yet, so the choice runs once per World and a later change of the
    // environment variable has no effect on it.
    if (chosen.empty()) chosen = ChooseSecret(world);
    return chosen;
}

void UseStandInStore(engine::World& world, const std::string& dataFolder,
                     const std::string& secret) {
    // The folder and the secret are copied into the factory, which may run after this function
    // returns; the World is held by reference and must outlive the store.
    ZidoDizi::ResourceManager::UsePurchaseService(world, [&world, dataFolder, secret] {
        std::map<std::string, std::string> prices;
        for (const auto& p : ZidoDizi::Store::Default()) prices[p.ProductId()] = p.Price();
        const std::string file = dataFolder + "/store-pending.json";
        platform::StandInStore::PendingStore pending{
            [file] {
                // A file that does not exist reads as an empty string.
                std::ifstream in(file);
                return std::string(std::istreambuf_iterator<char>(in), {});
            },
            [file](const std::string& text) {
                // The text goes to a sibling file which then replaces the old one by rename; the
                // inner block closes the stream first, so its buffer is written out before the
                // rename.
                const std::string temp = file + ".new";
                {
                    std::ofstream out(temp, std::ios::trunc);
                    out << text;
                }
                std::error_code ec;
                std::filesystem::rename(temp, file, ec);
                if (ec)
                    engine::Log("the store's pending purchases were not saved: " + ec.message());
            }};
        return std::make_unique<platform::StandInStore>(
            world, secret,
            [&world](const std::string& productId,
                     std::function<void(platform::StandInStore::Outcome)> answer) {
                // Without a dialog nobody could answer, so the purchase is cancelled at once and
                // does not stay waiting.
                auto* dialog = world.FindObjectOfType<ZidoDizi::StandInStoreDialog>(true);
                if (dialog)
                    dialog->Ask(productId, std::move(answer));
                else
                    answer(platform::StandInStore::Outcome::Cancel);
            },
            std::move(prices), std::move(pending));
    });
}

}  // namespace app
