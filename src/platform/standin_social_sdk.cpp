/*
 * Signs a person in by fetching the identities from the backend, letting a picker choose one and
 * trading the chosen id for a token. The token and the person's details form one JSON record in
 * the credential store, which sign-in and start-up write, sign-out removes and the other queries
 * read back. Init has to finish before the current token is given out. Callbacks that touch the
 * SDK hold a weak pointer to it and stop if it has been destroyed meanwhile.
 */
#include "platform/standin_social_sdk.h"

#include "engine/world.h"
#include "platform/backend_service.h"
#include "platform/credential_store.h"

namespace platform {
namespace {
// Held by the World and not by the SDK, so a picker can be set before an SDK exists and outlives
// its replacement.
struct PickerSlot {
    StandInSocialSdk::Picker picker;
};
}  // namespace

StandInSocialSdk::StandInSocialSdk(engine::World& world, std::string graphBaseUrl)
    : _world(world), _graphBaseUrl(std::move(graphBaseUrl)) {
    // Picture addresses are made by appending the user id straight to this root, so it must end
    // with a slash.
    if (_graphBaseUrl.empty() || _graphBaseUrl.back() != '/') _graphBaseUrl += '/';
}

void StandInSocialSdk::SetPicker(engine::World& world, Picker picker) {
    world.Static<PickerSlot>().picker = std::move(picker);
}

// The stand-in's tokens live only as long as the backend that issued them, so the person kept
// from an earlier run gets a fresh token here, as a real SDK refreshes its stored one.
void StandInSocialSdk::Init(std::function<void()> onInitialized, std::function<void(bool)>) {
    auto kept = KeptIdentity();
    // With no one to refresh, start-up needs no backend request, but it still completes through
    // Post so that the callback never runs inside Init.
    if (!kept || kept->id.empty()) {
        _world.Post([this, alive = Alive(), onInitialized = std::move(onInitialized)] {
            if (alive.expired()) return;
            _initialized = true;
            if (onInitialized) onInitialized();
        });
        return;
    }
    BackendService::Of(_world).Send(
        "standin/token", {{"identityId", kept->id}},
        [this, alive = Alive(), kept = *kept,
         onInitialized = std::move(onInitialized)](const BackendResult& r) {
            // Must come before any use of a member, since `this` may be gone by now.
            if (alive.expired()) return;
            auto token = engine::JsonString(r.reply, "accessToken");
            // The fresh token replaces the old one while name and picture carry over from the copy
            // taken before the request. A failed answer, a missing token and an empty token all
            // drop the record.
            if (r.Ok() && token && !token->empty())
                Keep(SocialAccessToken{*token, kept.id}, kept);
            else
                LogOut();  // the person is gone: the next sign-in asks again
            // Set on both outcomes, and only after the record was rewritten or removed, so
            // CurrentAccessToken never hands out the token of an earlier run.
            _initialized = true;
            if (onInitialized) onInitialized();
        });
}

std::optional<SocialAccessToken> StandInSocialSdk::CurrentAccessToken() const {
    if (!_initialized) return std::nullopt;  // the kept token is refreshed by Init first
    auto text = CredentialStore::Of(_world).Get(TOKEN_NAME);
    if (!text) return std::nullopt;
    auto json = engine::ParseJson(*text);
    if (!json) return std::nullopt;
    auto token = engine::JsonString(*json, "token");
    auto user = engine::JsonString(*json, "userId");
    // An empty token counts as not signed in, just like a missing record, unreadable JSON or a
    // missing field.
    if (!token || !user || token->empty()) return std::nullopt;
    return SocialAccessToken{*token, *user};
}

// Works before initialisation too, because Init itself needs the id. Missing fields come back as
// empty strings, so callers must check for an empty id as well as for no result.
std::optional<StandInIdentity> StandInSocialSdk::KeptIdentity() const {
    auto text = CredentialStore::Of(_world).Get(TOKEN_NAME);
    auto json = text ? engine::ParseJson(*text) : std::nullopt;
    if (!json) return std::nullopt;
    return StandInIdentity{engine::JsonString(*json, "userId").value_or(""),
                           engine::JsonString(*json, "name").value_or(""),
                           engine::JsonString(*json, "pictureUrl").value_or("")};
}

void StandInSocialSdk::Keep(const SocialAccessToken& token, const StandInIdentity& identity) {
    CredentialStore::Of(_world).Set(TOKEN_NAME,
                                    engine::ToJsonText({{"token", token.tokenString},
                                                        {"userId", token.userId},
                                                        {"name", identity.name},
                                                        {"pictureUrl", identity.pictureUrl}}));
}

std::string StandInSocialSdk::PictureUrl(const std::string& userId, const std::string& size) const {
    // People from the latest sign-in list come first, then the kept record, which covers a new run
    // where that list is still empty. Both ignore `size`; only the graph address uses it.
    for (const auto& i : _known)
        if (i.id == userId && !i.pictureUrl.empty()) return i.pictureUrl;
    if (auto kept = KeptIdentity(); kept && kept->id == userId && !kept->pictureUrl.empty())
        return kept->pictureUrl;
    return SocialSdk::PictureUrl(userId, size);
}

void StandInSocialSdk::LogOut() {
    // Only the record goes: the SDK stays initialised and the list of known people stays for
    // picture lookups.
    CredentialStore::Of(_world).Remove(TOKEN_NAME);
}

void StandInSocialSdk::LogInWithReadPermissions(
    const std::vector<std::string>&, std::function<void(const SocialLoginAnswer&)> done) {
    // Posts the answer for later, so `done` never runs inside the picker's own callback. It
    // captures the World and not the SDK.
    auto finish = [world = &_world, done](SocialLoginAnswer answer) {
        world->Post([done, answer = std::move(answer)] {
            if (done) done(answer);
        });
    };
    BackendService::Of(_world).Send(
        "standin/identities", engine::Json::object(),
        [this, alive = Alive(), done, finish](const BackendResult& result) {
            if (alive.expired()) return;
            if (!result.Ok()) return finish({std::nullopt, result.error->message, false});
            std::vector<StandInIdentity> identities;
            // A reply without an identities array leaves the list empty and ends in the "no one to
            // sign in as" error below.
            if (result.reply.contains("identities") && result.reply["identities"].is_array())
                for (const auto& i : result.reply["identities"]) {
                    auto id = engine::JsonString(i, "id");
                    // An entry without an id could not be traded for a token, so it is skipped;
                    // one without a name shows its id instead.
                    if (!id || id->empty()) continue;
                    identities.push_back({*id, engine::JsonString(i, "name").value_or(*id),
                                          engine::JsonString(i, "pictureUrl").value_or("")});
                }
            // Stored before the picker opens, because its callback looks the chosen id up here.
            _known = identities;
            auto& picker = _world.Static<PickerSlot>().picker;
            if (!picker || identities.empty())
                return finish({std::nullopt, "The social network has no one to sign in as", false});
            picker(identities, [this, alive, done, finish](std::optional<std::string> chosen) {
                if (alive.expired()) return;
                // Closing the picker is a cancel and not a failure, so the error text stays empty.
                if (!chosen) return finish({std::nullopt, "", true});
                // Starts with the id as the name and no picture, which stands if the id is no
                // longer in the known list.
                StandInIdentity identity{*chosen, *chosen, ""};
                for (const auto& i : _known)
                    if (i.id == *chosen) identity = i;
                BackendService::Of(_world).Send(
                    "standin/token", {{"identityId", *chosen}},
                    [this, alive, done, identity](const BackendResult& r) {
                        if (alive.expired()) return;
                        SocialLoginAnswer answer;
                        auto token = engine::JsonString(r.reply, "accessToken");
                        if (!r.Ok())
                            answer.error = r.error->message;
                        else if (!token || token->empty())
                            answer.error = "The social network sent no token";
                        else {
                            answer.token = SocialAccessToken{*token, identity.id};
                            // Kept before `done` runs, so a callback that reads the record already
                            // finds the new person.
                            Keep(*answer.token, identity);
                        }
                        if (done) done(answer);  // already on a later frame
                    });
            });
        });
}

void StandInSocialSdk::GraphGet(
    const std::string& query,
    std::function<void(const std::optional<engine::Json>&, const std::string&)> done) {
    // Read at the time of the request, so a sign-out before the answer does not change it. The
    // posted job holds only copies and needs no check that the SDK still exists.
    auto kept = KeptIdentity();
    _world.Post([done, kept, query] {
        if (!done) return;
        if (!kept || kept->id.empty())
            return done(std::nullopt, "Not signed in to the social network");
        // Only the start of the query is compared and the field list is ignored:
        // "me?fields=first_name" still gets the id and both names.
        if (query.rfind("me", 0) != 0)
            return done(std::nullopt, "The stand-in network only knows \"me\"");
        // Splits at the first space: "Ann Lee Ray" gives "Ann" and "Lee Ray". Without a space the
        // whole name is the first name and the last name is empty.
        const auto space = kept->name.find(' ');
        const std::string first = kept->name.substr(0, space);
        const std::string last = space == std::string::npos ? "" : kept->name.substr(space + 1);
        done(engine::Json{{"id", kept->id}, {"first_name", first}, {"last_name", last}}, "");
    });
}

}  // namespace platform
