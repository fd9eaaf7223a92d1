/*
 * Sends one operator message to a running server and turns the outcome into an exit status.
 * RunPublish parses its words, reads the config file if one is named, settles the key and the
 * address, and then makes a single blocking POST. Bad arguments, an unusable config file, a
 * missing key and a malformed address return 2 before any connection is tried; a refusal or a
 * network failure returns 1. The environment and both output streams are passed in by the caller.
 */
#include "server/publish_command.h"

#include <CLI/CLI.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>

#include "server/config.h"

namespace server {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

constexpr auto TIME_LIMIT = std::chrono::seconds(10);

}  // namespace

int RunPublish(const std::vector<std::string>& args,
               const std::function<const char*(const char*)>& environment, std::ostream& out,
               std::ostream& err) {
    CLI::App app{
        "shortstud-server publish: sends a message to every player of the running server "
        "(topic /topics/all). The operator key is read from SHORTSTUD_CHAT_OPERATOR_KEY or the "
        "config file's chat_operator_key."};
    std::string configFile, to, title, text;
    app.add_option("--config", configFile, "the server's config file (for the key and listen)");
    app.add_option("--to", to, "HOST:PORT of the server (default: the config's listen)");
    app.add_option("--title", title, "a title for the notification");
    app.add_option("text", text, "the message")->required();
    // The parser expects a program name first. The pointers borrow from args, which outlives the
    // parse.
    std::vector<const char*> argv{"publish"};
    for (const auto& a : args) argv.push_back(a.c_str());
    try {
        app.parse(static_cast<int>(argv.size()), argv.data());
    } catch (const CLI::CallForHelp&) {
        // Help arrives as an exception that is itself a kind of ParseError, so it has to be caught
        // first to end with 0 instead of 2.
        out << app.help();
        return 0;
    } catch (const CLI::ParseError& e) {
        err << "shortstud-server publish: " << e.what() << "\n";
        return 2;
    }

    std::map<std::string, std::string> file;
    // A --config on the command line wins over the variable.
    if (const char* named = environment("SHORTSTUD_CONFIG"); named && configFile.empty())
        configFile = named;
    if (!configFile.empty()) {
        std::ifstream in(configFile);
        std::stringstream content;
        content << in.rdbuf();
        try {
            // A file that could not be opened shows up here. Throwing sends it down the same path
            // as a parse error, so both messages name the file.
            if (!in) throw std::runtime_error("cannot be read");
            file = ParseConfigText(content.str());
        } catch (const std::exception& e) {
            err << "shortstud-server publish: the config file " << configFile << ": " << e.what()
                << "\n";
            return 2;
        }
    }
    auto setting = [&](const char* key, const char* variable) -> std::string {
        // The environment wins over the file, and a variable set to nothing counts as not set.
        if (const char* v = environment(variable); v && *v) return v;
        auto it = file.find(key);
        return it == file.end() ? "" : it->second;
    };
    const std::string key = setting("chat_operator_key", "SHORTSTUD_CHAT_OPERATOR_KEY");
    if (key.empty()) {
        err << "shortstud-server publish: no operator key (chat_operator_key in the config file, "
               "or SHORTSTUD_CHAT_OPERATOR_KEY)\n";
        return 2;
    }
    // The address comes from --to, then SHORTSTUD_LISTEN, then the file's listen, then the default
    // below.
    if (to.empty()) to = setting("listen", "SHORTSTUD_LISTEN");
    if (to.empty()) to = "127.0.0.1:8080";
    // Splitting at the last colon keeps IPv6 whole: "[::1]:8080" gives "[::1]" and "8080". The
    // port is not checked to be a number here; that is left to the resolver.
    const auto colon = to.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == to.size()) {
        err << "shortstud-server publish: the server address must be HOST:PORT\n";
        return 2;
    }
    std::string host = to.substr(0, colon);
    const std::string port = to.substr(colon + 1);
    // A server listening on every address is reached on this machine's loopback.
    if (host == "0.0.0.0" || host == "[::]" || host == "::") host = "127.0.0.1";
    // The brackets only set the address apart from the port, and the resolver wants it bare:
    // "[::1]" becomes "::1".
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);

    nlohmann::json body = {{"topic", "/topics/all"}};
    // With a title, the text field carries a JSON object written out as a string, not a nested
    // object; without one it is the plain message.
    body["text"] = title.empty() ? text : nlohmann::json{{"title", title}, {"body", text}}.dump();
    try {
        asio::io_context io;
        tcp::resolver resolver(io);
        beast::tcp_stream stream(io);
        stream.expires_after(TIME_LIMIT);
        stream.connect(resolver.resolve(host, port));
        http::request<http::string_body> request{http::verb::post, "/chat/publish", 11};
        request.set(http::field::host, host);
        request.set(http::field::authorization, "Bearer " + key);
        request.set(http::field::content_type, "application/json");
        request.body() = body.dump();
        // This sets Content-Length from the body, so it must come after the body is filled in.
        request.prepare_payload();
        http::write(stream, request);
        beast::flat_buffer buffer;
        http::response<http::string_body> response;
        http::read(stream, buffer, response);
        // The whole reply has been read by now, so an error while closing changes nothing.
        beast::error_code ignored;
        stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
        // Only 202 counts as sent; any other status, even 200, is reported as a refusal.
        if (response.result() == http::status::accepted) {
            out << "sent to /topics/all\n";
            return 0;
        }
        std::string reason = "status " + std::to_string(response.result_int());
        // With exceptions turned off, a reply that is not JSON gives a discarded value, which is
        // not an object, and the reason stays just the status.
        auto reply = nlohmann::json::parse(response.body(), nullptr, false);
        if (reply.is_object() && reply.contains("error") && reply["error"].is_object())
            reason += ": " + reply["error"].value("message", "");
        if (response.result() == http::status::not_found)
            reason += " (the server has no chat_operator_key set)";
        err << "shortstud-server publish: the server refused the message (" << reason << ")\n";
        return 1;
    } catch (const std::exception& e) {
        err << "shortstud-server publish: cannot reach the server at " << host << ":" << port
            << " (" << e.what() << ")\n";
        return 1;
    }
}

}  // namespace server
