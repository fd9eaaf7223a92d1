#pragma once
// The backend's routes on the HTTP server: POST /api/<operation> into Api::Handle and GET
// /healthz; and GET /metrics, on the same port or on one of its own.
#include <atomic>

#include "server/http_server.h"
#include "services/backend/api.h"

namespace server {

// Where the backend appears once its database is open; null until then.
using ApiSlot = std::atomic<services::backend::Api*>;

// The ticket from "Authorization: Bearer <ticket>"; empty when there is none.
std::string BearerTicket(const Request& request);

void AddBackendRoutes(Router& router, ApiSlot& api, MetricsRegistry& metrics);
void AddMetricsRoute(Router& router, MetricsRegistry& metrics);

}  // namespace server
