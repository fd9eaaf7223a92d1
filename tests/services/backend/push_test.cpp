// A device's push identity: the backend hands out push tokens with chat tokens that only the
// chat service's push check takes, and the signed-in player's token is kept with the account.
#include <gtest/gtest.h>

#include "api_harness.h"
#include "services/chat/push_identity.h"
#include "services/rooms/token_verifier.h"

using namespace backend_test;

namespace {

class PushTest : public ::testing::TestWithParam<Engine> {
  protected:
    ApiHarness h{GetParam()};
};

TEST_P(PushTest, ADeviceKeepsItsPushTokenAndItsChatTokenOpensTopicsOnly) {
    auto first = h.Call("push/register", Json::object());
    ASSERT_EQ(first.status, 200) << first.body;
    const std::string token = first.body["token"];
    EXPECT_TRUE(services::chat::IsPushId(token)) << token;

    // The token the device kept comes back as it is; anything that is not a push id is replaced.
    struct Case {
        const char* what;
        Json body;
        bool same;
    };
    const Case cases[] = {
        {"the kept token", Json{{"token", token}}, true},
        {"no token", Json{{"token", nullptr}}, false},
        {"an account's id", Json{{"token", "0123456789abcdef0123456789abcdef"}}, false},
        {"upper-case digits", Json{{"token", "push-0123456789ABCDEF0123456789ABCDEF"}}, false},
        {"one digit short", Json{{"token", token.substr(0, token.size() - 1)}}, false},
    };
    for (const auto& c : cases) {
        auto again = h.Call("push/register", c.body);
        ASSERT_EQ(again.status, 200) << c.what;
        EXPECT_EQ(again.body["token"] == token, c.same) << c.what;
        EXPECT_TRUE(services::chat::IsPushId(again.body["token"].get<std::string>())) << c.what;
    }
    EXPECT_EQ(h.Call("push/register", Json{{"token", 5}}).status, 400);

    // Signed for the push id with the push key: the room relay's check (the realtime secret)
    // refuses it, the chat service's push check takes it.
    const std::string chatToken = first.body["chatToken"];
    EXPECT_EQ(services::rooms::TokenVerifier(REALTIME_SECRET).Verify(token, chatToken, h.now),
              services::rooms::TokenStatus::BadSignature);
    services::rooms::TokenVerifier push(services::chat::PushTokenSecret(REALTIME_SECRET));
    EXPECT_EQ(push.Verify(token, chatToken, h.now), services::rooms::TokenStatus::Valid);
    EXPECT_EQ(first.body["expiresAt"], h.now + services::backend::REALTIME_TOKEN_SECONDS);
}

TEST_P(PushTest, TheSignedInPlayersTokenIsKeptWithTheAccount) {
    auto [ticket, player] = h.Guest("phone");
    const std::string token = h.Call("push/register", Json::object()).body["token"];
    ASSERT_EQ(h.Call("player/data", Json{{"data", {{"token", token}}}}, ticket).status, 200);
    auto info = h.Call("player/info", Json::object(), ticket);
    EXPECT_EQ(info.body["userData"]["token"], token);
    // Another player sees none of it.
    auto [other, otherId] = h.Guest("another phone");
    EXPECT_FALSE(h.Call("player/info", Json::object(), other).body["userData"].contains("token"));
}

INSTANTIATE_TEST_SUITE_P(Engines, PushTest, ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         [](const auto& info) { return EngineName(info.param); });

}  // namespace
