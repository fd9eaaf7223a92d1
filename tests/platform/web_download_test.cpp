/*
 * Runs the web downloader against a real HTTP server on the loopback interface and feeds what it
 * fetches to the picture decoder. The fixture registers one route per outcome and relaxed options
 * that let requests reach that server; a test starts a request with Get, waits through Finishes,
 * then looks at its error and body. One test uses the default options instead, to show what they
 * refuse. The remaining tests need no server: they give the header reader and the decoder PNG and
 * JPEG bytes built or altered in memory.
 */
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "loopback_server.h"
#include "platform/curl/curl_web_downloader.h"
#include "platform/sdl/picture_decoder.h"

using platform::WebRequest;
using platform::WebRequestOptions;

namespace {

// A real PNG, made with SDL_image, of a given size and colour.
std::string MakePng(int w, int h) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 200, 30, 40, 255));
    // SDL_RWFromMem cannot grow its memory, so the buffer is made far larger than the tiny
    // pictures the tests ask for.
    std::vector<char> buffer(1 << 20);
    SDL_RWops* rw = SDL_RWFromMem(buffer.data(), static_cast<int>(buffer.size()));
    // The final 0 leaves the stream open after saving, so that its position, which equals the
    // number of bytes written, can still be read on the next line.
    IMG_SavePNG_RW(s, rw, 0);
    const auto size = SDL_RWtell(rw);
    SDL_RWclose(rw);
    SDL_FreeSurface(s);
    return std::string(buffer.data(), static_cast<std::size_t>(size));
}

// Waits for the worker thread, with a guard far beyond any timeout the tests set, so that a
// broken download fails the test instead of hanging it.
bool Finishes(const WebRequest& r) {
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!r.IsDone()) {
        if (std::chrono::steady_clock::now() > guard) return false;
        std::this_thread::yield();
    }
    return true;
}

struct Downloads : ::testing::Test {
    // Declared before the downloader and therefore destroyed after it, so the server outlives the
    // object that sends requests to it.
    LoopbackServer server;
    platform::curl::CurlWebDownloader downloader;
    WebRequestOptions loose;
    std::string png = MakePng(8, 6);

    void SetUp() override {
        // Both permissions are needed, since the test server speaks plain HTTP and lives on a
        // loopback address.
        loose.allowPlainHttp = true;
        loose.allowLocalNetwork = true;
        // 65,536 bytes, so the 200,000-byte bodies below are well over the limit while the small
        // PNG and the text fit.
        loose.maxBytes = 64 * 1024;
        // Short enough to keep the silent route quick, and far below the 30-second guard in
        // Finishes.
        loose.timeoutMillis = 400;
        loose.connectTimeoutMillis = 400;
        server.Route("/ok.png", {"HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " +
                                     std::to_string(png.size()),
                                 png});
        server.Route("/moved",
                     {"HTTP/1.1 302 Found\r\nLocation: /ok.png\r\nContent-Length: 0", ""});
        server.Route("/loop", {"HTTP/1.1 302 Found\r\nLocation: /loop\r\nContent-Length: 0", ""});
        server.Route("/big",
                     {"HTTP/1.1 200 OK\r\nContent-Length: 200000", std::string(200000, 'x')});
        // No length announced: the limit has to hold while the body streams in.
        server.Route("/big-stream", {"HTTP/1.1 200 OK", std::string(200000, 'x')});
        server.Route("/text", {"HTTP/1.1 200 OK\r\nContent-Length: 20", "this is not a photo!"});
        server.Route("/silent", {"", "", true});
    }
};

TEST_F(Downloads, EveryOutcomeEndsDoneWithItsError) {
    struct Case {
        const char* path;
        const char* errorStart;  // "" for success
    };
    // "/missing" has no route on the server, which is how the 404 comes about.
    const Case cases[] = {
        {"/ok.png", ""},
        {"/moved", ""},
        {"/missing", "HTTP 404"},
        {"/big", "Too large"},
        {"/big-stream", "Too large"},
        {"/silent", "Timed out"},
        {"/loop", "Too many redirects"},
        {"/text", ""},  // the download itself succeeds; decoding refuses it (below)
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto r = downloader.Get(server.Url(c.path), loose);
        ASSERT_TRUE(Finishes(*r));
        // Searching backwards from position 0 tests for a prefix, so a message may carry further
        // detail after the expected start.
        EXPECT_EQ(r->Error().rfind(c.errorStart, 0), 0u) << r->Error();
        // A failed request must expose no body, even when part of it had already arrived, as with
        // the streamed one.
        if (*c.errorStart) {
            EXPECT_TRUE(r->Body().empty());
        } else {
            EXPECT_FALSE(r->Body().empty());
        }
    }
}

TEST_F(Downloads, BodiesDecodeIntoPicturesOrAreRefused) {
    auto ok = downloader.Get(server.Url("/ok.png"), loose);
    auto text = downloader.Get(server.Url("/text"), loose);
    ASSERT_TRUE(Finishes(*ok));
    ASSERT_TRUE(Finishes(*text));
    std::string error;
    auto sprite = platform::sdl::DecodePicture(ok->Body(), "ok", error);
    ASSERT_TRUE(sprite) << error;
    EXPECT_EQ(sprite->width, 8);
    EXPECT_EQ(sprite->height, 6);
    EXPECT_EQ(sprite->rect.width, 8);
    EXPECT_EQ(sprite->pivot.x, 0.5f);
    // The pixels are viewed as single bytes to check their order in memory; the first pixel was
    // filled with 200, 30, 40, 255 by MakePng.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(sprite->pixels->data());
    EXPECT_EQ(bytes[0], 200);  // R, G, B, A in memory
    EXPECT_EQ(bytes[3], 255);
    EXPECT_FALSE(platform::sdl::DecodePicture(text->Body(), "text", error));
    EXPECT_EQ(error, "Not a picture");
}

TEST_F(Downloads, TheDefaultsRefusePlainHttpAndTheLocalNetwork) {
    WebRequestOptions strict;  // what the game uses
    auto plain = downloader.Get(server.Url("/ok.png"), strict);
    EXPECT_TRUE(plain->IsDone());  // refused before anything is sent
    EXPECT_NE(plain->Error().find("only https"), std::string::npos);

    // Lifts only the first restriction, so the request gets past the scheme check and has to be
    // stopped by the one on local addresses.
    WebRequestOptions httpOnly = strict;
    httpOnly.allowPlainHttp = true;
    auto local = downloader.Get(server.Url("/ok.png"), httpOnly);
    ASSERT_TRUE(Finishes(*local));
    EXPECT_NE(local->Error().find("local network"), std::string::npos) << local->Error();
    // Checked after both refusals, so it shows that neither request reached the server.
    EXPECT_EQ(server.Requests(), 0);

    // Other schemes are never fetched.
    auto other = downloader.Get("ftp://127.0.0.1/x.png", httpOnly);
    EXPECT_TRUE(other->IsDone());
    EXPECT_FALSE(other->Error().empty());
}

// The probe starts later with the same 400 ms timeout, so by the time it finishes, the cancelled
// request's time has run out too.
TEST_F(Downloads, ACancelledRequestNeverReportsDone) {
    auto r = downloader.Get(server.Url("/silent"), loose);
    r->Cancel();
    // Even past its timeout, it stays not done.
    auto probe = downloader.Get(server.Url("/silent"), loose);
    ASSERT_TRUE(Finishes(*probe));
    EXPECT_FALSE(r->IsDone());
}

TEST(PictureHeaders, SizesAreReadBeforeDecoding) {
    const std::string png = MakePng(5, 3);
    const auto* b = reinterpret_cast<const std::uint8_t*>(png.data());
    auto h = platform::sdl::ReadPictureHeader(b, png.size());
    ASSERT_TRUE(h);
    EXPECT_EQ(h->format, "png");
    EXPECT_EQ(h->width, 5);
    EXPECT_EQ(h->height, 3);

    // A JPEG start with a frame header (SOF0: height 0x0102, width 0x0304).
    const std::uint8_t jpeg[] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 0x00, 0x00, 0xFF,
                                 0xC0, 0x00, 0x0B, 0x08, 0x01, 0x02, 0x03, 0x04, 0x03};
    // The reader has to step over the 0xE0 segment, whose length is 4, to reach the frame header.
    // JPEG stores height before width, so the expected 772 by 258 would expose a swap.
    h = platform::sdl::ReadPictureHeader(jpeg, sizeof jpeg);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->width, 0x0304);
    EXPECT_EQ(h->height, 0x0102);

    struct Bad {
        const char* name;
        std::string bytes;
    };
    // Twenty bytes of a PNG cover the signature, the chunk's length and type, and the width, but
    // stop just before the height.
    const Bad bad[] = {{"empty", ""},
                       {"text", "hello"},
                       {"png cut short", png.substr(0, 20)},
                       {"jpeg without a frame", std::string("\xFF\xD8\xFF\xD9", 4)},
                       {"gif cut short", "GIF89a"}};
    for (const auto& c : bad) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(platform::sdl::ReadPictureHeader(
            reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size()));
    }
}

TEST(PictureHeaders, AHugePictureIsRefusedWithoutDecoding) {
    // In a PNG the width is at bytes 16 to 19 and the height at 20 to 23, most significant byte
    // first; 0xEA60 is 60000. The header's checksum is left unchanged, so the size message shows
    // that the dimensions are judged before the data is decoded.
    std::string png = MakePng(4, 4);
    // Claim 60000 x 60000 in the header: decoding that would take gigabytes.
    png[16] = 0, png[17] = 0, png[18] = static_cast<char>(0xEA), png[19] = 0x60;
    png[20] = 0, png[21] = 0, png[22] = static_cast<char>(0xEA), png[23] = 0x60;
    std::string error;
    const std::vector<std::uint8_t> bytes(png.begin(), png.end());
    EXPECT_FALSE(platform::sdl::DecodePicture(bytes, "huge", error));
    EXPECT_EQ(error.rfind("Picture too large", 0), 0u) << error;
}

}  // namespace
