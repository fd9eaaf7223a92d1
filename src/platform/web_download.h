#pragma once
// Downloads of pictures from the web: a plain GET that ends with a body or an error text, polled
// once a frame from the main thread, and the decoder that turns the body into a picture. Each
// World has one downloader and one decoder, chosen at start-up; headless both refuse at once with
// an error, so nothing ever waits on a network that is not there.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/sprite.h"

namespace engine {
class World;
}

namespace platform {

// Bounds of one download. Outside addresses come from other players' profiles, so every limit is
// on by default and only tests loosen them.
struct WebRequestOptions {
    std::size_t maxBytes = 4 * 1024 * 1024;
    int timeoutMillis = 15000;
    int connectTimeoutMillis = 5000;
    int maxRedirects = 3;
    // Plain http is refused unless allowed; https is always verified.
    bool allowPlainHttp = false;
    // Addresses that resolve to this machine or the local network (loopback, private, link-local)
    // are refused unless allowed, so a profile picture cannot poke at the player's router.
    bool allowLocalNetwork = false;
};

class WebRequest {
  public:
    virtual ~WebRequest() = default;
    // Thread-safe: the download runs elsewhere and these read its outcome.
    virtual bool IsDone() const = 0;
    // Empty on success, else a line that says what went wrong.
    virtual std::string Error() const = 0;
    // The body, once done without an error.
    virtual std::vector<std::uint8_t> Body() const = 0;
    // The HTTP status, 0 when no answer came.
    virtual long Status() const = 0;
    // Stops the download; it then never reports done.
    virtual void Cancel() = 0;
};

class WebDownloader {
  public:
    virtual ~WebDownloader() = default;
    virtual std::shared_ptr<WebRequest> Get(const std::string& url,
                                            const WebRequestOptions& options) = 0;
};

// Bytes to a picture, or null with `error` set.
using PictureDecoder = std::function<engine::SpriteRef(
    const std::vector<std::uint8_t>& bytes, const std::string& name, std::string& error)>;

// A request that is done at once with an error (the headless downloader makes these).
std::shared_ptr<WebRequest> FailedRequest(std::string error);

class WebPictures {
  public:
    static void SetDownloader(engine::World& world, std::shared_ptr<WebDownloader> downloader);
    // The World's downloader; the headless one when none was set.
    static WebDownloader& Downloader(engine::World& world);
    static void SetDecoder(engine::World& world, PictureDecoder decoder);
    // The World's decoder; the headless one refuses every body.
    static const PictureDecoder& Decoder(engine::World& world);
    static WebRequestOptions& Options(engine::World& world);
};

}  // namespace platform
