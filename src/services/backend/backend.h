#pragma once
// What the backend is made of, for the ones who need to choose the parts: tests inject a clock,
// a log sink, a storage and a social network; the server injects its log.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "services/backend/api.h"
#include "services/backend/passwords.h"
#include "services/backend/social_identity.h"
#include "services/backend/storage.h"

namespace services::backend {

struct BackendEnvironment {
    // Unix seconds; the system clock when empty.
    std::function<std::int64_t()> now;
    // One line per call, with no secret in it; standard error when empty.
    LogSink log;
    // The storage to use instead of opening BackendOptions::database.
    std::shared_ptr<Storage> storage;
    // The social network to use instead of the one BackendOptions names.
    std::shared_ptr<SocialIdentity> social;
    // Argon2id limits; libsodium's interactive limits when empty.
    std::optional<PasswordLimits> passwordLimits;
};

// Limits the handler enforces (also written down in docs/server-api.md).
inline constexpr std::size_t MAX_BODY_BYTES = 64 * 1024;
inline constexpr std::size_t MAX_TEXT_BYTES = 4096;
inline constexpr std::size_t MAX_KEY_BYTES = 256;
inline constexpr std::size_t MAX_EMAIL_BYTES = 254;
inline constexpr std::size_t MIN_PASSWORD_BYTES = 6;
inline constexpr std::size_t MAX_PASSWORD_BYTES = 128;
inline constexpr std::int64_t TICKET_SECONDS = 24 * 60 * 60;
inline constexpr std::int64_t REALTIME_TOKEN_SECONDS = 24 * 60 * 60;
inline constexpr int LOCKOUT_FAILURES = 5;
inline constexpr std::int64_t LOCKOUT_SECONDS = 60;
// Failed sign-ins of an address older than this are forgotten.
inline constexpr std::int64_t LOCKOUT_FORGET_SECONDS = 24 * 60 * 60;
inline constexpr int PEER_FAILURES_PER_MINUTE = 20;
inline constexpr int MAX_ENTRIES_PER_WRITE = 32;
inline constexpr int MAX_KEYS_PER_ACCOUNT = 100;
inline constexpr int MAX_WAITING_FRIEND_REQUESTS = 100;
inline constexpr int MAX_HISTORY_PAGE =
    50;  // hands in one answer of "history/list"  // sent by one account, unanswered
// The most of a device's own balance an account takes over at its first sign-in: a hundred times
// the chips a new player starts with.
inline constexpr std::int64_t MAX_DEVICE_BALANCE = 1'000'000;

std::unique_ptr<Api> CreateBackend(const BackendOptions& options, BackendEnvironment environment);

}  // namespace services::backend
