#pragma once
// The backend's routes on the HTTP server: POST /api/<operation> into Api::Handle, GET /healthz and
// GET /metrics.
#include <atomic>

#include "server/http_server.h"
#include "services/backend/api.h"

namespace server {

// Where the backend appears once its database is open; null until then.
using ApiSlot = std::atomic<services::backend::Api*>;

// The operations the metrics name one by one; any other counts as "api/other", so a client cannot
// grow the registry by inventing names.
bool IsKnownOperation(std::string_view operation);

// The ticket from "Authorization: Bearer <ticket>"; empty when there is none.
std::string BearerTicket(const Request& request);

void AddBackendRoutes(Router& router, ApiSlot& api, MetricsRegistry& metrics);

}  // namespace server
