/*
 * Holds each World's downloader, picture decoder and download limits, and fills in refusing
 * defaults on first use. Callers therefore always get something they can call, and without a
 * network or decoder they see an ordinary error.
 */
#include "platform/web_download.h"

#include "engine/world.h"

namespace platform {
namespace {

// Finished from the moment it is made, so a poller sees the error on its first look and Cancel has
// nothing to stop.
class Failed final : public WebRequest {
  public:
    explicit Failed(std::string error) : _error(std::move(error)) {}
    bool IsDone() const override { return true; }
    std::string Error() const override { return _error; }
    std::vector<std::uint8_t> Body() const override { return {}; }
    long Status() const override { return 0; }
    void Cancel() override {}

  private:
    std::string _error;
};

class Offline final : public WebDownloader {
  public:
    std::shared_ptr<WebRequest> Get(const std::string&, const WebRequestOptions&) override {
        return FailedRequest("No web access");
    }
};

struct State {
    std::shared_ptr<WebDownloader> downloader;
    PictureDecoder decoder;
    WebRequestOptions options;
};

}  // namespace

std::shared_ptr<WebRequest> FailedRequest(std::string error) {
    return std::make_shared<Failed>(std::move(error));
}

void WebPictures::SetDownloader(engine::World& world, std::shared_ptr<WebDownloader> downloader) {
    world.Static<State>().downloader = std::move(downloader);
}

WebDownloader& WebPictures::Downloader(engine::World& world) {
    auto& s = world.Static<State>();
    if (!s.downloader) s.downloader = std::make_shared<Offline>();
    // The reference does not share ownership, so fetch it again after SetDownloader instead of
    // holding on to it.
    return *s.downloader;
}

void WebPictures::SetDecoder(engine::World& world, PictureDecoder decoder) {
    world.Static<State>().decoder = std::move(decoder);
}

const PictureDecoder& WebPictures::Decoder(engine::World& world) {
    auto& s = world.Static<State>();
    // Calling an empty std::function throws, so a decoder that reports an error takes its place.
    if (!s.decoder)
        s.decoder = [](const std::vector<std::uint8_t>&, const std::string&, std::string& error) {
            error = "No picture decoder";
            return engine::SpriteRef{};
        };
    return s.decoder;
}

WebRequestOptions& WebPictures::Options(engine::World& world) {
    // Handed out for editing: changes stay in force for this World.
    return world.Static<State>().options;
}

}  // namespace platform
