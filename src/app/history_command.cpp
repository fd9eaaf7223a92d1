/*
 * Signs in to a server with a device id and prints that player's most recent hands to standard
 * output, as text or as one JSON reply per line. AddHistoryCommand registers the options and
 * returns the callback that runs the job in Run. Run checks the address and the device id before
 * it makes a Backend, then walks the listed hands from newest to oldest and requests each one by
 * its id. Requests go through Backend::Call, which makes the callback-style service blocking by
 * stepping a private World until the answer is there. Messages go to standard error, so the output
 * can be piped.
 */
#include "app/history_command.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "account/poker_backend_manager.h"
#include "app/bot_command.h"
#include "app/command_output.h"
#include "app/game_config.h"
#include "engine/log.h"
#include "engine/world.h"
#include "history/hand_text.h"
#include "platform/device_identity.h"
#include "platform/net/http_backend_service.h"

namespace app {
namespace {

constexpr const char* WHO = "shortstud history";
// The server's largest page of history/list.
constexpr int MAX_PAGE = 50;
constexpr double FRAME_SECONDS = 0.05;

// The values set here double as the defaults shown in the help, through capture_default_str. An
// empty deviceFolder means DataFolder(), which Run fills in.
struct HistoryArgs {
    std::string server;
    int last = 10;
    std::string format = "text";
    std::string deviceFolder;
};

// The backend over the network, asked one operation at a time: the command has nothing else to
// do while it waits.
class Backend {
  public:
    explicit Backend(const std::string& url) {
        engine::World::Scope scope(_world);
        platform::net::HttpBackendOptions options{url};
        // Waiting for a starting server is counted in real time: this World's clock only moves
        // while an answer is awaited.
        options.clock = [] {
            return std::chrono::duration<double>(
                       std::chrono::steady_clock::now().time_since_epoch())
                .count();
        };
        options.progress = [](const std::string& line) {
            std::fprintf(stderr, "%s: %s\n", WHO, line.c_str());
        };
        auto service = std::make_unique<platform::net::HttpBackendService>(_world, options);
        // The plain pointer is taken before the move below hands ownership to the World; after
        // that `service` is null.
        _service = service.get();
        platform::BackendService::Install(_world, std::move(service));
    }

    // Blocks until the callback has filled `answer`. The callback writes to a local by reference,
    // which holds because the loop does not end before it has run. There is no time limit here, so
    // the service has to report a failure as an answer too.
    platform::BackendResult Call(const std::string& operation, const engine::Json& body) {
        engine::World::Scope scope(_world);
        std::optional<platform::BackendResult> answer;
        _service->Send(operation, body, [&](const platform::BackendResult& r) { answer = r; });
        while (!answer) {
            _service->WaitIdle(100);
            _world.Step(FRAME_SECONDS);
        }
        return *answer;
    }

  private:
    engine::World _world;
    platform::BackendService* _service = nullptr;
};

// For failed results alone: `result.error` is dereferenced without a check, so test Ok() first.
int Trouble(const std::string& what, const platform::BackendResult& result) {
    std::fprintf(stderr, "%s: %s: %s\n", WHO, what.c_str(), result.error->message.c_str());
    return BOT_SERVER_TROUBLE;
}

int Run(const HistoryArgs& args) {
    const std::string url = platform::net::HttpBackendService::NormalizeServerUrl(args.server);
    if (url.empty()) {
        std::fprintf(stderr, "%s: --server needs http://HOST:PORT or https://HOST\n", WHO);
        return 2;
    }
    std::string error;
    const std::string folder = args.deviceFolder.empty() ? DataFolder() : args.deviceFolder;
    const std::string device = platform::LoadOrMakeDeviceId(folder, error);
    if (device.empty()) {
        std::fprintf(stderr, "%s: %s\n", WHO, error.c_str());
        return 2;
    }
    engine::LogSinks::SetStderr(false);
    Backend backend(url);
    // Only the install's own guest: a run never makes an account nobody played with.
    const auto signedIn =
        backend.Call("login/device", {{"titleId", ZidoDizi::BackendSettings::TITLE_ID},
                                      {"deviceId", device},
                                      {"createAccount", false}});
    if (!signedIn.Ok()) {
        // With createAccount false, a missing guest is an ordinary answer, so it gets its own
        // wording instead of the server's message.
        if (signedIn.error->status == 404) {
            std::fprintf(stderr, "%s: this install has no guest account at %s\n", WHO, url.c_str());
            return BOT_SERVER_TROUBLE;
        }
        return Trouble("signing in", signedIn);
    }
    // `left` counts the hands still to print and `before` is the id of the last one taken, where
    // the next page continues. With --last 120 the pages ask for 50, 50 and 20 hands.
    int left = args.last;
    std::optional<long long> before;
    while (left > 0) {
        engine::Json page = {{"limit", std::min(left, MAX_PAGE)}};
        if (before) page["before"] = *before;
        const auto listed = backend.Call("history/list", page);
        if (!listed.Ok()) return Trouble("history/list", listed);
        const engine::Json hands = listed.reply.value("hands", engine::Json::array());
        // An empty page means the history is used up. That is a success even if fewer hands than
        // asked for were printed.
        if (!hands.is_array() || hands.empty()) break;
        for (const auto& entry : hands) {
            // Guards against a page longer than its limit. `left` then ends at -1, which stops the
            // outer loop as well.
            if (left-- <= 0) break;
            const long long id = entry.value("id", 0LL);
            before = id;
            const auto hand = backend.Call("history/hand", {{"id", id}});
            if (!hand.Ok()) return Trouble("history/hand " + std::to_string(id), hand);
            const std::string out = args.format == "json" ? engine::ToJsonText(hand.reply) + "\n"
                                                          : history::HandText(hand.reply) + "\n";
            // Each hand is written as soon as it arrives, so a request that fails later does not
            // take back the hands before it.
            if (!WriteAll(stdout, out)) return WriteFailed(WHO);
        }
    }
    // Standard output is buffered, so a write error may show up only at this last check.
    if (!FinishOutput(stdout, WHO)) return WRITE_FAILED;
    return 0;
}

}  // namespace

Command AddHistoryCommand(CLI::App& parser) {
    // The parser fills these fields after this function has returned. The shared pointer in the
    // returned callback keeps them alive until then.
    auto args = std::make_shared<HistoryArgs>();
    CLI::App* sub = parser.add_subcommand(
        "history", "Print your last hands at a server as hand-history text or JSON");
    sub->add_option("--server", args->server, "The shortstud-server, http://HOST:PORT")->required();
    sub->add_option("--last", args->last, "How many hands, newest first")
        ->check(CLI::Range(1, 100000))
        ->capture_default_str();
    sub->add_option("--format", args->format,
                    "text (docs/hand-history.md) or json (each history/hand reply on a line)")
        ->check(CLI::IsMember({"text", "json"}))
        ->capture_default_str();
    sub->add_option("--device-folder", args->deviceFolder,
                    "The folder whose device id names the guest (default: the game's own data "
                    "folder, so the hands are this install's)");
    sub->footer(
        "Signs in as the install's guest (no account is made), reads history/list page by page "
        "and each hand. Exit status: 0 when every hand was printed; 2 for bad arguments; 3 when "
        "the server could not be reached, had no guest account of this install or refused a "
        "request (a message on standard error says which).");
    return Command{sub, [args] { return Run(*args); }};
}

}  // namespace app
