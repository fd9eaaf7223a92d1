// The social networks: the stand-in's people and tokens, and the real provider over HTTP
// (answered here by a loopback server).
#include <gtest/gtest.h>

#include "platform/loopback_server.h"
#include "services/backend/social_identity.h"

using namespace services::backend;

namespace {

// Follows a token from its issue to the profile it stands for, and checks who cannot get or use
// one.
TEST(StandInSocialTest, TokensNameTheirPersonAndFriends) {
    StandInSocialProvider provider;
    auto people = provider.ListIdentities();
    ASSERT_EQ(people.size(), 4u);
    auto alice = provider.IssueToken("alice");
    auto again = provider.IssueToken("alice");
    ASSERT_TRUE(alice && again);
    EXPECT_NE(*alice, *again) << "tokens are random";
    auto result = provider.Verify(*alice);
    EXPECT_EQ(result.status, SocialStatus::Valid);
    EXPECT_EQ(result.profile.identityId, "alice");
    EXPECT_EQ(result.profile.name, "Alice Archer");
    EXPECT_EQ(result.profile.friendIds, (std::vector<std::string>{"bob", "carol"}));
    // Issuing a second token does not cancel the first: both still lead to alice.
    EXPECT_EQ(provider.Verify(*again).profile.identityId, "alice");
    EXPECT_EQ(provider.Verify("not-a-token").status, SocialStatus::Refused);
    // A token is issued only for a person on the list; for another name the result is empty.
    EXPECT_FALSE(provider.IssueToken("mallory"));
    // Another stand-in (another server run) does not know these tokens.
    StandInSocialProvider other;
    // Known tokens belong to the provider object that issued them, so they do not outlive it.
    EXPECT_EQ(other.Verify(*alice).status, SocialStatus::Refused);
}

class HttpSocialTest : public ::testing::Test {
  protected:
    // The server lives as long as the test, and a test adds its routes before it calls Verify.
    // Answers are prepared for a request's full path and query.
    LoopbackServer server;
    std::vector<std::string> log;

    // The callback writes into the fixture's log through this, so a provider must not outlive its
    // test. The time limit is a parameter because the slow case needs a shorter one.
    std::unique_ptr<SocialIdentity> Provider(long timeout = 2000) {
        return CreateHttpSocialIdentity(
            {server.Url("/inspect"), server.Url("/me"), "app-secret-1", timeout},
            [this](const std::string& line) { log.push_back(line); });
    }

    // The route contains both the token and the app secret, so the prepared answer is found only
    // if the provider sends both in this form and order. The content length is taken from the
    // body, which lets a test pass any text.
    void Inspect(const std::string& token, const std::string& body, int status = 200) {
        server.Route("/inspect?input_token=" + token + "&access_token=app-secret-1",
                     {"HTTP/1.1 " + std::to_string(status) +
                          " X\r\nContent-Type: application/json\r\nContent-Length: " +
                          std::to_string(body.size()),
                      body});
    }
    // The second request, for the profile, carries the person's own token and not the app secret.
    void Profile(const std::string& token, const std::string& body) {
        server.Route("/me?fields=id,name,picture,friends&access_token=" + token,
                     {"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                          std::to_string(body.size()),
                      body});
    }
};

// Two answers are combined here: the inspection says whose token it is, and the profile gives the
// name, picture and friends of that person.
TEST_F(HttpSocialTest, ValidTokenGivesTheProfileAndFriends) {
    Inspect("tok1", R"({"data":{"is_valid":true,"user_id":"1001"}})");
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

// Refused means that the token is no good; Unavailable means that the network gave no usable
// answer, so the token may still be fine. Callers need the two apart.
TEST_F(HttpSocialTest, RefusalsAndFailuresAreToldApart) {
    Inspect("stale", R"({"data":{"is_valid":false}})");
    // The inspection names user 1 but the profile below has id 2. Both answers are well formed, so
    // only comparing the ids reveals the mismatch.
    Inspect("other", R"({"data":{"is_valid":true,"user_id":"1"}})");
    Profile("other", R"({"id":"2","name":"Someone Else"})");
    Inspect("broken", "oops", 500);
    auto provider = Provider();
    EXPECT_EQ(provider->Verify("stale").status, SocialStatus::Refused);
    EXPECT_EQ(provider->Verify("other").status, SocialStatus::Refused)
        << "a profile of another person than the inspected one";
    EXPECT_EQ(provider->Verify("broken").status, SocialStatus::Unavailable);
    // No route exists for this token, and the result is Refused, unlike the 500 answer above.
    EXPECT_EQ(provider->Verify("unrouted").status, SocialStatus::Refused);
    // The limit of 300 in place of the default 2000 keeps the wait for this answer short.
    server.Route("/inspect?input_token=slow&access_token=app-secret-1", {"", "", true});
    EXPECT_EQ(Provider(300)->Verify("slow").status, SocialStatus::Unavailable);
    // The failures must have logged something, or the search for secrets would prove nothing.
    ASSERT_FALSE(log.empty());
    for (const auto& line : log)
        for (const char* secret : {"app-secret-1", "broken", "slow"})
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
}

TEST(HttpSocialUnconfiguredTest, MissingAddressesAreUnavailable) {
    // With no addresses and no log callback, Verify must still return a result and not throw or
    // call the empty function.
    auto provider = CreateHttpSocialIdentity({}, nullptr);
    EXPECT_EQ(provider->Verify("t").status, SocialStatus::Unavailable);
}

}  // namespace
