// The real social network, asked over HTTP: first whether the token is valid for our app, then
// who it belongs to and their friends. Both addresses and the app's own token come from the
// configuration; the app token and the player's token are never logged (libcurl's own
// messages name no URL).
#include <curl/curl.h>

#include <memory>
#include <nlohmann/json.hpp>

#include "services/backend/social_identity.h"
#include "services/json/json_nesting.h"

namespace services::backend {
namespace {

using Json = nlohmann::json;

// Turns a player's access token into a verified identity by asking two configured addresses in
// turn. Verify has the inspection address confirm the token and name its user, then asks the
// profile address for that user's name, picture and friends. Both requests go through Get, which
// gathers the body with Collect and reports transport trouble in an Answer; ParseAnswer then
// yields an object or a value that fails the is_object checks. Trouble at the network's end
// becomes Unavailable through Failed, while an answer that does not vouch for the token becomes
// Refused.
constexpr std::size_t MAX_ANSWER_BYTES = 1 << 20;
// Deeper than any answer of the network; what nests deeper reads as no answer at all.
constexpr int MAX_ANSWER_DEPTH = 16;

// ok tells that the transfer ended normally, whatever the status: a 500 page has ok true and
// status 500. When the transfer fails, status stays 0 and error holds the reason.
struct Answer {
    long status = 0;
    std::string body;
    bool ok = false;
    std::string error;
};

// Not an object or array (a discarded value) when the text is no JSON or nests too deeply.
Json ParseAnswer(const std::string& body) {
    if (json::NestsDeeperThan(body, MAX_ANSWER_DEPTH)) return Json(Json::value_t::discarded);
    // The last argument turns exceptions off, so malformed text gives a discarded value that the
    // callers' is_object checks reject.
    return Json::parse(body, nullptr, false);
}

std::size_t Collect(char* data, std::size_t size, std::size_t count, void* user) {
    auto* body = static_cast<std::string*>(user);
    // Exactly 1048576 bytes still pass. Returning fewer bytes than were offered makes libcurl end
    // the transfer with an error, so an oversized body reaches Verify as a failed request and not
    // as a truncated one.
    if (body->size() + size * count > MAX_ANSWER_BYTES) return 0;  // stops the transfer
    body->append(data, size * count);
    return size * count;
}

class HttpSocialIdentity final : public SocialIdentity {
  public:
    HttpSocialIdentity(HttpSocialOptions options, LogSink log)
        : _options(std::move(options)), _log(std::move(log)) {
        // libcurl's global state has to exist before Get or Escape makes a handle; repeated calls
        // only raise a count.
        curl_global_init(CURL_GLOBAL_DEFAULT);
    }

    std::string Provider() const override { return "http"; }

    SocialResult Verify(const std::string& accessToken) override {
        if (_options.inspectUrl.empty() || _options.profileUrl.empty()) {
            Log("social sign-in is not configured (no inspection or profile address)");
            return {SocialStatus::Unavailable, {}};
        }
        auto inspect = Get(_options.inspectUrl + Separator(_options.inspectUrl) + "input_token=" +
                           Escape(accessToken) + "&access_token=" + Escape(_options.appToken));
        if (!inspect.ok) return Failed("token inspection", inspect);
        Json data = ParseAnswer(inspect.body);
        // A 503 means the network is in trouble and the player may try again, hence Unavailable. A
        // 400, or a 200 whose body lacks the "data" object, refuses the token.
        if (inspect.status != 200 || !data.is_object() || !data.contains("data") ||
            !data["data"].is_object())
            return inspect.status >= 500 ? Failed("token inspection", inspect)
                                         : SocialResult{SocialStatus::Refused, {}};
        const Json& d = data["data"];
        if (!d.value("is_valid", false) || !d.contains("user_id"))
            return {SocialStatus::Refused, {}};
        // The id may come as text or as an integer, so 12345 and "12345" both give "12345". Any
        // other type gives empty text, which the next check refuses.
        std::string userId = d["user_id"].is_string() ? d["user_id"].get<std::string>()
                             : d["user_id"].is_number_integer()
                                 ? std::to_string(d["user_id"].get<std::int64_t>())
                                 : std::string();
        if (userId.empty()) return {SocialStatus::Refused, {}};

        auto profile = Get(_options.profileUrl + Separator(_options.profileUrl) +
                           "fields=id,name,picture,friends&access_token=" + Escape(accessToken));
        if (!profile.ok || profile.status >= 500) return Failed("profile request", profile);
        Json p = ParseAnswer(profile.body);
        if (profile.status != 200 || !p.is_object()) return {SocialStatus::Refused, {}};
        SocialProfile out;
        out.identityId = userId;
        // The profile must be the inspected person's: a token for someone else is refused.
        if (p.contains("id") && p["id"].is_string() && p["id"].get<std::string>() != userId)
            return {SocialStatus::Refused, {}};
        // Name, picture and friends are optional: a missing or oddly typed one leaves its field as
        // it was, and the sign-in still succeeds.
        if (p.contains("name") && p["name"].is_string()) out.name = p["name"];
        if (auto pic = p.find("picture"); pic != p.end() && pic->is_object()) {
            auto pd = pic->find("data");
            if (pd != pic->end() && pd->is_object() && pd->contains("url") &&
                (*pd)["url"].is_string())
                out.pictureUrl = (*pd)["url"];
        }
        if (auto fr = p.find("friends"); fr != p.end() && fr->is_object()) {
            auto list = fr->find("data");
            if (list != fr->end() && list->is_array())
                for (const auto& f : *list)
                    if (f.is_object() && f.contains("id") && f["id"].is_string())
                        out.friendIds.push_back(f["id"]);
        }
        return {SocialStatus::Valid, std::move(out)};
    }

  private:
    // An address without a query gets "?", one that already carries "?v=1" gets "&", so configured
    // parameters survive.
    static const char* Separator(const std::string& url) {
        return url.find('?') == std::string::npos ? "?" : "&";
    }

    // Percent-encodes a value for a query, so that "a+b&c" travels as "a%2Bb%26c" and cannot add a
    // parameter of its own. The text libcurl allocates is copied before curl_free releases it.
    static std::string Escape(const std::string& text) {
        std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(),
                                                                 curl_easy_cleanup);
        char* escaped =
            curl ? curl_easy_escape(curl.get(), text.data(), static_cast<int>(text.size()))
                 : nullptr;
        std::string out = escaped ? escaped : "";
        curl_free(escaped);
        return out;
    }

    // Makes one blocking GET on a handle of its own, which the unique_ptr closes on each return.
    // Calls share no handle, so none inherits another's options.
    Answer Get(const std::string& url) const {
        Answer answer;
        std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(),
                                                                 curl_easy_cleanup);
        if (!curl) {
            answer.error = "libcurl could not start";
            return answer;
        }
        curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, Collect);
        curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &answer.body);
        // The first limit covers the whole request, connecting included. Verify makes two requests
        // in a row, so it may block for about twice this time.
        curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, _options.timeoutMilliseconds);
        curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT_MS, _options.timeoutMilliseconds);
        // Keeps libcurl from using signals for its timeouts, which do not mix with a process of
        // several threads.
        curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
        // An address with another scheme, such as file, fails here instead of being read.
        curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
        CURLcode rc = curl_easy_perform(curl.get());
        if (rc != CURLE_OK) {
            answer.error = curl_easy_strerror(rc);
            return answer;
        }
        curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &answer.status);
        answer.ok = true;
        return answer;
    }

    // Logs why a request failed and gives the Unavailable result, so Verify can return it
    // directly. Only the status or libcurl's error text is logged, not the address, since that
    // carries the tokens.
    SocialResult Failed(const char* what, const Answer& answer) const {
        Log(std::string("social ") + what +
            " failed: " + (answer.ok ? "status " + std::to_string(answer.status) : answer.error));
        return {SocialStatus::Unavailable, {}};
    }

    void Log(const std::string& line) const {
        if (_log) _log(line);
    }

    HttpSocialOptions _options;
    LogSink _log;
};

}  // namespace

std::unique_ptr<SocialIdentity> CreateHttpSocialIdentity(HttpSocialOptions options, LogSink log) {
    return std::make_unique<HttpSocialIdentity>(std::move(options), std::move(log));
}

}  // namespace services::backend
