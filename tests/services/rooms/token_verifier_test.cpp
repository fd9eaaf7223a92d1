/*
 * Pins down which tokens a verifier accepts and which reason it gives for refusing the others.
 * Issue returns text of the form expiry.signature, or expiry.session.signature when a session is
 * named, and the tests take that text apart and join the pieces wrongly to see what Verify
 * answers. Text of the wrong shape is Malformed, a well-formed token whose parts were not signed
 * together is BadSignature, and a session check can still end a token that is otherwise good. The
 * time is passed in as a number, so expiry is tested without waiting.
 */
#include "services/rooms/token_verifier.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

using services::rooms::SessionCheck;
using services::rooms::TokenStatus;
using services::rooms::TokenVerifier;

constexpr const char* SECRET = "a test secret that is long enough to sign with";

TEST(TokenVerifier, AcceptsOnlyAnUnexpiredTokenSignedForThatUser) {
    TokenVerifier verifier(SECRET);
    TokenVerifier otherSecret("another secret, also long enough for signing");
    const std::string good = verifier.Issue("player-1", 2000);
    std::string flipped = good;
    // Switches between '0' and '1' so that the digit surely changes yet stays hex; any other
    // letter could make the token Malformed instead of BadSignature.
    flipped.back() = flipped.back() == '0' ? '1' : '0';
    const std::string hex = good.substr(good.find('.') + 1);

    struct Case {
        const char* what;
        std::string user;
        std::string token;
        std::int64_t now;
        TokenStatus expected;
    };
    // A token issued until 2000 is valid at 1999 and already expired at 2000. The forged rows are
    // checked at 1000, so lateness cannot be why they are refused. "02000" and "+2000" mean the
    // same number as 2000 but are still Malformed, and the 64 'z' have a signature's length, so
    // only their digits are wrong.
    const Case cases[] = {
        {"valid", "player-1", good, 1999, TokenStatus::Valid},
        {"expired at its expiry", "player-1", good, 2000, TokenStatus::Expired},
        {"another user", "player-2", good, 1000, TokenStatus::BadSignature},
        {"user id prefix", "player-", good, 1000, TokenStatus::BadSignature},
        {"one digit changed", "player-1", flipped, 1000, TokenStatus::BadSignature},
        {"expiry moved later", "player-1", "3000." + hex, 1000, TokenStatus::BadSignature},
        {"other secret", "player-1", otherSecret.Issue("player-1", 2000), 1000,
         TokenStatus::BadSignature},
        {"empty", "player-1", "", 1000, TokenStatus::Malformed},
        {"no dot", "player-1", "2000" + hex, 1000, TokenStatus::Malformed},
        {"no expiry", "player-1", "." + hex, 1000, TokenStatus::Malformed},
        {"leading zero", "player-1", "02000." + hex, 1000, TokenStatus::Malformed},
        {"sign", "player-1", "+2000." + hex, 1000, TokenStatus::Malformed},
        {"negative", "player-1", "-2000." + hex, 1000, TokenStatus::Malformed},
        {"short signature", "player-1", "2000." + hex.substr(2), 1000, TokenStatus::Malformed},
        {"not hex", "player-1", "2000." + std::string(64, 'z'), 1000, TokenStatus::Malformed},
        {"too long", "player-1", good + std::string(200, '0'), 1000, TokenStatus::Malformed},
        {"empty user", "", good, 1000, TokenStatus::Malformed},
    };
    for (const auto& c : cases)
        EXPECT_EQ(verifier.Verify(c.user, c.token, c.now), c.expected) << c.what;
}

TEST(TokenVerifier, ATokenOfASessionIsSignedForItAndValidWhileTheSessionHolds) {
    TokenVerifier verifier(SECRET);
    // 64 hex digits are the longest session accepted: one more is refused by both Issue and Verify
    // below.
    const std::string session(64, 'a'), other(64, 'b');
    const std::string good = verifier.Issue("player-1", 2000, session);
    // Cuts at the last dot, because a token with a session has two.
    const std::string mac = good.substr(good.rfind('.') + 1);
    const std::string plain = verifier.Issue("player-1", 2000);
    auto holds = [&](std::string_view user, std::string_view id) {
        return user == "player-1" && id == session;
    };

    struct Case {
        const char* what;
        std::string token;
        bool check;  // ask `holds` about the session
        TokenStatus expected;
        std::string session;  // as Verify reports it
    };
    // Verify reports the session of every well-formed row here, even one it refuses: the swapped
    // session comes back as `other` beside BadSignature. The status therefore has to be read
    // before the session is used.
    const Case cases[] = {
        {"valid, not asked", good, false, TokenStatus::Valid, session},
        {"valid, the session holds", good, true, TokenStatus::Valid, session},
        {"of another session", verifier.Issue("player-1", 2000, other), true,
         TokenStatus::SessionEnded, other},
        {"session swapped under the signature", "2000." + other + "." + mac, false,
         TokenStatus::BadSignature, other},
        {"session dropped from the token", "2000." + mac, false, TokenStatus::BadSignature, ""},
        {"a token of no session, asked", plain, true, TokenStatus::SessionEnded, ""},
        {"a token of no session, not asked", plain, false, TokenStatus::Valid, ""},
        {"session not hex", "2000." + std::string(64, 'g') + "." + mac, false,
         TokenStatus::Malformed, "unchanged"},
        {"empty session", "2000.." + mac, false, TokenStatus::Malformed, "unchanged"},
        {"session too long", "2000." + std::string(65, 'a') + "." + mac, false,
         TokenStatus::Malformed, "unchanged"},
    };
    for (const auto& c : cases) {
        // No token can carry this value, so a session reported as "" differs from a string Verify
        // never wrote to.
        std::string seen = "unchanged";
        EXPECT_EQ(
            verifier.Verify("player-1", c.token, 1000, c.check ? holds : SessionCheck{}, &seen),
            c.expected)
            << c.what;
        EXPECT_EQ(seen, c.session) << c.what;
    }
    // An expired token is refused as expired before anybody is asked about its session.
    EXPECT_EQ(verifier.Verify("player-1", good, 2000,
                              [](std::string_view, std::string_view) {
                                  ADD_FAILURE() << "asked about an expired token";
                                  return true;
                              }),
              TokenStatus::Expired);
    // Issue throws for a session that Verify would call Malformed, rather than sign a token nobody
    // could use.
    EXPECT_THROW(verifier.Issue("player-1", 2000, "Not-Hex"), std::invalid_argument);
    EXPECT_THROW(verifier.Issue("player-1", 2000, std::string(65, 'a')), std::invalid_argument);
}

TEST(TokenVerifier, RefusesAShortSecret) {
    EXPECT_THROW(TokenVerifier(""), std::invalid_argument);
    // The limit is 32 characters: 31 throw, 32 are enough.
    EXPECT_THROW(TokenVerifier(std::string(31, 's')), std::invalid_argument);
    EXPECT_NO_THROW(TokenVerifier(std::string(32, 's')));
}

}  // namespace
