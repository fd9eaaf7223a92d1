/*
 * Connects the HTTP router to the backend, and adds the health and metrics routes. A POST below
 * /api/ is cut down to its operation name, joined with the body, the bearer ticket and the peer,
 * and handed to the backend, whose status and body become the response. Until the backend's
 * pointer is in the slot, API calls and the health check answer 503, while metrics are served all
 * the same. The handlers keep references to the slot and the metrics registry, so both must
 * outlive the router's use of them.
 */
#include "server/api_routes.h"

#include <array>

namespace server {

namespace {

// These names only choose the metric label; a call with another name still reaches the backend,
// counted under "api/other". That keeps callers from creating new labels with made-up paths. The
// array size must match the list: a spare entry would be an empty name, which matches an empty
// operation.
constexpr std::array<std::string_view, 22> OPERATIONS = {
    "login/device",       "login/email",        "register",          "login/social",
    "link/social",        "player/info",        "player/statistics", "player/data",
    "player/displayname", "player/avatar",      "leaderboard",       "friends",
    "friends/request",    "friends/requests",   "friends/answer",    "realtime/token",
    "titledata",          "standin/identities", "standin/token",     "purchase/redeem",
    "push/register",      "logout"};

// Sign-ins are the operations that hand out a ticket.
const char* SignInMethod(std::string_view operation) {
    if (operation == "login/device") return "device";
    if (operation == "login/email") return "email";
    if (operation == "register") return "register";
    if (operation == "login/social") return "social";
    return nullptr;
}

}  // namespace

bool IsKnownOperation(std::string_view operation) {
    for (auto known : OPERATIONS)
        if (known == operation) return true;
    return false;
}

std::string BearerTicket(const Request& request) {
    auto header = request.find(http::field::authorization);
    if (header == request.end()) return {};
    std::string_view value = header->value();
    constexpr std::string_view scheme = "Bearer ";
    // A header no longer than the scheme holds no ticket. Leaving here also keeps the index in the
    // loop below within the value.
    if (value.size() <= scheme.size()) return {};
    // The scheme is case-insensitive in HTTP.
    for (std::size_t i = 0; i < scheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(value[i])) !=
            std::tolower(static_cast<unsigned char>(scheme[i])))
            return {};
    // What is left may still have spaces around it: "bearer  abc " ends up as "abc".
    value.remove_prefix(scheme.size());
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
    return std::string(value);
}

void AddBackendRoutes(Router& router, ApiSlot& api, MetricsRegistry& metrics) {
    auto& signIns = metrics.AddCounter("shortstud_signins_total",
                                       "Sign-in attempts by method and result (ok, refused)",
                                       {"method", "result"});

    router.Add(
        http::verb::post, "/api/", "api/other",
        [&api, &signIns](const Request& request, RequestContext& context) {
            // The prefix "/api/" is 5 characters long, so "/api/login/email" gives "login/email".
            std::string_view operation = TargetPath(request.target()).substr(5);
            // Set before the slot is read, so that a 503 during start-up is also labelled with its
            // operation.
            context.metricLabel =
                IsKnownOperation(operation) ? "api/" + std::string(operation) : "api/other";
            auto* backend = api.load();
            if (!backend)
                return JsonError(http::status::service_unavailable, "Unavailable",
                                 "The server is starting; try again in a moment.",
                                 request.version());
            services::backend::ApiRequest call{std::string(operation), request.body(),
                                               BearerTicket(request), context.peer};
            auto reply = backend->Handle(call);
            // Any status but 200 counts as refused, including a failure within the backend. Calls
            // turned away during start-up never get here and are not counted.
            if (const char* method = SignInMethod(operation))
                signIns.With({method, reply.status == 200 ? "ok" : "refused"}).Add();
            Response response{static_cast<http::status>(reply.status), request.version()};
            response.set(http::field::content_type, "application/json");
            // Replies carry tickets and tokens: no cache in between may keep them.
            response.set(http::field::cache_control, "no-store");
            response.body() = std::move(reply.body);
            // Sets the content length from the body, so it has to come after the body is in place.
            response.prepare_payload();
            return response;
        },
        true);

    router.Add(
        http::verb::get, "/healthz", "healthz", [&api](const Request& request, RequestContext&) {
            if (api.load()) return TextReply(http::status::ok, "ok\n", request.version());
            return TextReply(http::status::service_unavailable, "starting\n", request.version());
        });

    router.Add(http::verb::get, "/metrics", "metrics",
               [&metrics](const Request& request, RequestContext&) {
                   Response response{http::status::ok, request.version()};
                   response.set(http::field::content_type, MetricsRegistry::CONTENT_TYPE);
                   response.body() = metrics.Render();
                   response.prepare_payload();
                   return response;
               });
}

}  // namespace server
