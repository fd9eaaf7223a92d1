// The social networks: the stand-in's people and tokens, and the real provider over HTTP
// (answered here by a loopback server).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/loopback_server.h"
#include "services/backend/backend.h"
#include "services/backend/social_identity.h"

using namespace services::backend;

namespace {

// Checks where social identities come from and how the backend uses them. StandInSocialProvider
// issues tokens for its own fixed people and verifies them itself. The HTTP provider first asks an
// inspection address whether a token is valid and for whom, then fetches the profile with that
// token; both answers come from a LoopbackServer whose routes a test sets before calling Verify.
// The remaining tests build a whole backend with CreateBackend and send it requests through
// Handle, once without a network and once with the HTTP one.
TEST(StandInSocialTest, TokensNameTheirPersonAndFriends) {
    StandInSocialProvider provider;
    auto people = provider.ListIdentities();
    ASSERT_EQ(people.size(), 4u);
    auto alice = provider.IssueToken("alice");
    auto again = provider.IssueToken("alice");
    // IssueToken returns an empty optional for a person it does not know, so this check must come
    // before the tokens are dereferenced.
    ASSERT_TRUE(alice && again);
    EXPECT_NE(*alice, *again) << "tokens are random";
    auto result = provider.Verify(*alice);
    EXPECT_EQ(result.status, SocialStatus::Valid);
    EXPECT_EQ(result.profile.identityId, "alice");
    EXPECT_EQ(result.profile.name, "Alice Archer");
    EXPECT_EQ(result.profile.friendIds, (std::vector<std::string>{"bob", "carol"}));
    // Issuing a second token does not end the first: both name the same person side by side.
    EXPECT_EQ(provider.Verify(*again).profile.identityId, "alice");
    EXPECT_EQ(provider.Verify("not-a-token").status, SocialStatus::Refused);
    EXPECT_FALSE(provider.IssueToken("mallory"));
    // Another stand-in (another server run) does not know these tokens.
    StandInSocialProvider other;
    EXPECT_EQ(other.Verify(*alice).status, SocialStatus::Refused);
}

// The provider's log function writes into this fixture's log, so a provider must not outlive the
// test that made it.
class HttpSocialTest : public ::testing::Test {
  protected:
    LoopbackServer server;
    std::vector<std::string> log;

    std::unique_ptr<SocialIdentity> Provider(long timeout = 2000) {
        return CreateHttpSocialIdentity(
            {server.Url("/inspect"), server.Url("/me"), "app-secret-1", timeout},
            [this](const std::string& line) { log.push_back(line); });
    }

    void Inspect(const std::string& token, const std::string& body, int status = 200) {
        // The route is the whole path and query with the app token in it, so the provider has to
        // send these parameters in this order to get the answer. The token is inserted without
        // escaping; use only characters that need none in a URL.
        server.Route("/inspect?input_token=" + token + "&access_token=app-secret-1",
                     {"HTTP/1.1 " + std::to_string(status) +
                          " X\r\nContent-Type: application/json\r\nContent-Length: " +
                          std::to_string(body.size()),
                      body});
    }
    void Profile(const std::string& token, const std::string& body) {
        // The profile is requested with the user's own token, whereas the inspection above also
        // carries the app token.
        server.Route("/me?fields=id,name,picture,friends&access_token=" + token,
                     {"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                          std::to_string(body.size()),
                      body});
    }
};

TEST_F(HttpSocialTest, ValidTokenGivesTheProfileAndFriends) {
    Inspect("tok1", R"({"data":{"is_valid":true,"user_id":"1001"}})");
    // The id equals the inspected user_id, without which the token would be refused. The picture
    // address and the friends lie under nested data members and come out as plain fields of the
    // profile.
    Profile("tok1",
            R"({"id":"1001","name":"Ann Smith","picture":{"data":{"url":"http://pics/1001"}},)"
            R"("friends":{"data":[{"id":"1002"},{"id":"1003"}]}})");
    auto result = Provider()->Verify("tok1");
    ASSERT_EQ(result.status, SocialStatus::Valid);
    EXPECT_EQ(result.profile.identityId, "1001");
    EXPECT_EQ(result.profile.name, "Ann Smith");
    EXPECT_EQ(result.profile.pictureUrl, "http://pics/1001");
    EXPECT_EQ(result.profile.friendIds, (std::vector<std::string>{"1002", "1003"}));
}

TEST_F(HttpSocialTest, RefusalsAndFailuresAreToldApart) {
    // No profile route is needed here, because an invalid token is settled by the inspection.
    Inspect("stale", R"({"data":{"is_valid":false}})");
    Inspect("other", R"({"data":{"is_valid":true,"user_id":"1"}})");
    Profile("other", R"({"id":"2","name":"Someone Else"})");
    Inspect("broken", "oops", 500);
    // Answers that nest deeper than any of the network's are read as no answer.
    const std::string deep = std::string(40, '[') + std::string(40, ']');
    // The surplus member x is all that is wrong with this answer, and the profile below is in
    // order, so the refusal can come only from the nesting. The deep-profile pair turns this
    // round.
    Inspect("deep-inspection", R"({"data":{"is_valid":true,"user_id":"1"},"x":)" + deep + "}");
    Profile("deep-inspection", R"({"id":"1","name":"Ann Smith"})");
    Inspect("deep-profile", R"({"data":{"is_valid":true,"user_id":"1"}})");
    Profile("deep-profile", R"({"id":"1","name":"Ann Smith","x":)" + deep + "}");
    auto provider = Provider();
    EXPECT_EQ(provider->Verify("deep-inspection").status, SocialStatus::Refused);
    EXPECT_EQ(provider->Verify("deep-profile").status, SocialStatus::Refused);
    EXPECT_EQ(provider->Verify("stale").status, SocialStatus::Refused);
    EXPECT_EQ(provider->Verify("other").status, SocialStatus::Refused)
        << "a profile of another person than the inspected one";
    // A server error says nothing about the token, so it is reported as Unavailable and not as
    // Refused.
    EXPECT_EQ(provider->Verify("broken").status, SocialStatus::Unavailable);
    // Without a route the server still answers, and that answer counts as a refusal, not as an
    // outage.
    EXPECT_EQ(provider->Verify("unrouted").status, SocialStatus::Refused);
    // The last member makes the server keep the request waiting; the provider with the shorter
    // timeout of 300 then gives up sooner than the default 2000 would.
    server.Route("/inspect?input_token=slow&access_token=app-secret-1", {"", "", true});
    EXPECT_EQ(Provider(300)->Verify("slow").status, SocialStatus::Unavailable);
    // The loop below proves nothing on an empty log, so at least one failure must have been
    // logged.
    ASSERT_FALSE(log.empty());
    for (const auto& line : log)
        for (const char* secret : {"app-secret-1", "broken", "slow"})
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
}

TEST(HttpSocialUnconfiguredTest, MissingAddressesAreUnavailable) {
    // With a null log function too, Verify still has to return a status when there is nowhere to
    // ask.
    auto provider = CreateHttpSocialIdentity({}, nullptr);
    EXPECT_EQ(provider->Verify("t").status, SocialStatus::Unavailable);
}

}  // namespace

namespace {

// Without a network named in its options the backend has none: the stand-in would let anybody
// sign in as its test people, and so as whoever linked one of them.
TEST(NoSocialTest, ABackendWithoutANetworkRefusesSocialSignInAndServesNoStandIn) {
    BackendOptions options;
    options.database = ":memory:";
    options.realtimeSecret = std::string(32, 'r');
    BackendEnvironment env;
    env.log = [](const std::string&) {};
    auto api = CreateBackend(options, std::move(env));
    // A device sign-in needs no network and supplies the ticket that link/social requires, so its
    // 403 below is not about a missing sign-in.
    auto guest = api->Handle(
        {"login/device", R"({"titleId":"T","deviceId":"d","createAccount":true})", "", "p"});
    ASSERT_EQ(guest.status, 200);
    const std::string ticket = nlohmann::json::parse(guest.body)["ticket"];
    struct Case {
        const char* operation;
        const char* body;
        int status;
        const char* code;
    };
    // The two social operations exist without a network and answer 403, while those of the test
    // people are not served at all and answer 404.
    const Case cases[] = {
        {"login/social", R"({"titleId":"T","accessToken":"t","createAccount":true})", 403,
         "NoSocialNetwork"},
        {"link/social", R"({"accessToken":"t"})", 403, "NoSocialNetwork"},
        {"standin/identities", "{}", 404, "NotFound"},
        {"standin/token", R"({"identityId":"alice"})", 404, "NotFound"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        auto reply = api->Handle({c.operation, c.body, ticket, "p"});
        EXPECT_EQ(reply.status, c.status) << reply.body;
        // The search is for the exact text, so it relies on the reply being written without a
        // space after the colon.
        EXPECT_NE(reply.body.find(std::string("\"code\":\"") + c.code + "\""), std::string::npos)
            << reply.body;
    }
}

// The backend configured for the real network asks it at the configured addresses.
TEST_F(HttpSocialTest, BackendSignsInThroughTheConfiguredNetwork) {
    Inspect("tok9", R"({"data":{"is_valid":true,"user_id":"77"}})");
    Profile("tok9", R"({"id":"77","name":"Net Person"})");
    BackendOptions options;
    options.database = ":memory:";
    options.realtimeSecret = std::string(32, 'r');
    // Naming the provider switches the network on; the two addresses and the app token below must
    // match the routes set by Inspect and Profile.
    options.socialProvider = "http";
    options.socialInspectUrl = server.Url("/inspect");
    options.socialProfileUrl = server.Url("/me");
    options.socialAppToken = "app-secret-1";
    BackendEnvironment env;
    env.log = [this](const std::string& line) { log.push_back(line); };
    env.passwordLimits = PasswordLimits{1, 8192};
    auto api = CreateBackend(options, std::move(env));
    auto reply = api->Handle(
        {"login/social", R"({"titleId":"T","accessToken":"tok9","createAccount":true})", "", "p"});
    EXPECT_EQ(reply.status, 200) << reply.body;
    EXPECT_NE(reply.body.find("Net Person"), std::string::npos);
    // The token down has no route, which the provider reports as Refused, and the backend turns
    // that into a 401.
    reply = api->Handle(
        {"login/social", R"({"titleId":"T","accessToken":"down","createAccount":true})", "", "p"});
    EXPECT_EQ(reply.status, 401) << reply.body;
    // The stand-in's operations are not there with a real network.
    EXPECT_EQ(api->Handle({"standin/identities", "{}", "", "p"}).status, 404);
}

}  // namespace
