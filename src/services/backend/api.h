#pragma once
// The backend as one request handler: an operation name, its JSON body and the caller's session
// ticket in; a status and a JSON reply out. The HTTP server and the game's embedded backend both
// call this, so the two cannot drift apart. The operations are written down in
// docs/server-api.md.
#include <string>

namespace services::backend {

struct ApiRequest {
    std::string operation;  // "login/device", "player/info", ... (the path after "/api/")
    std::string body;       // JSON text
    std::string ticket;     // from "Authorization: Bearer", empty when absent
    std::string peer;       // the caller's address, for rate limits; "local" in-process
};

struct ApiReply {
    int status = 200;
    std::string body;  // JSON text: the reply object, or {"error": {"code", "message"}}
};

class Api {
  public:
    virtual ~Api() = default;
    // Never throws: every failure is a reply. Safe to call from several threads at once.
    virtual ApiReply Handle(const ApiRequest& request) = 0;
};

}  // namespace services::backend
