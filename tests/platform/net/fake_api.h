/*
 * Answers backend requests from memory, so that a client can be tested without a real backend. A
 * device sign-in issues a numbered ticket, which replaces the one before, and the player
 * operations are answered only when they carry the current ticket. Each request is recorded before
 * it is judged, so refused ones can be inspected too. One mutex covers the tickets and the record.
 */
#pragma once
// A backend handler with just enough behaviour for the client's contract: device sign-in that
// hands out a ticket, operations that need one, and refusals in the documented error form. It
// records what it was asked, from whichever thread asked.
#include <mutex>
#include <string>
#include <vector>

#include "engine/json.h"
#include "services/backend/api.h"

class FakeApi final : public services::backend::Api {
  public:
    services::backend::ApiReply Handle(const services::backend::ApiRequest& request) override {
        std::lock_guard lock(_mutex);
        _requests.push_back(request);
        auto body = engine::ParseJson(request.body);
        if (!body || !body->is_object())
            return Error(400, "InvalidRequest", "The body is not a JSON object");
        if (request.operation == "login/device") {
            // The first sign-in gives "ticket-1", the next "ticket-2", and from then on "ticket-1"
            // is refused.
            const std::string ticket = "ticket-" + std::to_string(++_issued);
            _ticket = ticket;
            return {200, engine::ToJsonText(engine::Json{{"playerId", "P1"},
                                                         {"ticket", ticket},
                                                         {"ticketExpiresAt", 1},
                                                         {"newlyCreated", true}})};
        }
        if (request.operation == "login/email")
            return Error(401, "InvalidCredentials", "Wrong e-mail address or password");
        // Before the first sign-in the stored ticket is empty as well, so without the empty check
        // a request with no ticket would match it.
        if (request.ticket.empty() || request.ticket != _ticket)
            return Error(401, "NotAuthenticated", "Please sign in again");
        if (request.operation == "player/displayname")
            return {200, engine::ToJsonText(engine::Json{{"displayName", (*body)["displayName"]}})};
        if (request.operation == "player/info")
            return {
                200,
                R"({"playerId":"P1","profile":{"displayName":null,"avatarUrl":null,"lastLoginTime":null},"statistics":[],"userData":{}})"};
        return Error(404, "NotFound", "Unknown operation");
    }

    // Returns a copy, so the caller can go through it while other threads still add requests.
    std::vector<services::backend::ApiRequest> Requests() {
        std::lock_guard lock(_mutex);
        return _requests;
    }

  private:
    // Touches no member, so it can be called while Handle holds the lock.
    static services::backend::ApiReply Error(int status, const char* code, const char* message) {
        return {status, engine::ToJsonText(
                            engine::Json{{"error", {{"code", code}, {"message", message}}}})};
    }
    std::mutex _mutex;
    std::vector<services::backend::ApiRequest> _requests;
    std::string _ticket;
    int _issued = 0;
};
