/*
 * Tests loading pictures by address, and the avatar panel that shows them, with neither a network
 * nor real image data. The fixture gives its World a downloader that records requests, a decoder
 * that judges by byte count, and three sprites as the built-in avatars. A test creates tasks, ends
 * the recorded requests by index and then runs frames, which is when a task takes up the outcome.
 * The length of the request list shows whether an address went to the downloader or was answered
 * from the cache.
 */
#include "account/image_task.h"

#include <gtest/gtest.h>

#include <map>

#include "account/avatar_selection_panel.h"
#include "account/avatar_tile_ui.h"
#include "account/resource_manager.h"
#include "engine/image.h"
#include "engine/rect_transform.h"
#include "engine/world.h"
#include "platform/web_download.h"

using namespace ZidoDizi;
using engine::World;

namespace {

// Requests that end when the test says so.
class ManualRequest final : public platform::WebRequest {
  public:
    // A cancelled request never reports done, even if a test ends it afterwards, so cancelling
    // wins over a late result.
    bool IsDone() const override { return done && !cancelled; }
    std::string Error() const override { return error; }
    std::vector<std::uint8_t> Body() const override { return body; }
    // The status follows the error text alone: 200 without one, even before the request has ended,
    // and 404 with one.
    long Status() const override { return error.empty() ? 200 : 404; }
    void Cancel() override { cancelled = true; }
    void Succeed() {
        body = {1, 2, 3};
        done = true;
    }
    void Fail(std::string e) {
        error = std::move(e);
        done = true;
    }
    bool done = false, cancelled = false;
    std::string error;
    std::vector<std::uint8_t> body;
};

class ManualDownloader final : public platform::WebDownloader {
  public:
    std::shared_ptr<platform::WebRequest> Get(const std::string& url,
                                              const platform::WebRequestOptions&) override {
        // The caller and the list share the same request, so a test can end it or look at its
        // flags later. Each call appends, which makes requests[i] the i-th download asked for.
        auto r = std::make_shared<ManualRequest>();
        requests.emplace_back(url, r);
        return r;
    }
    std::vector<std::pair<std::string, std::shared_ptr<ManualRequest>>> requests;
};

struct ImageTasks : ::testing::Test {
    World world;
    // Declared after the world it refers to, so it is made after it and gone before it.
    World::Scope scope{world};
    std::shared_ptr<ManualDownloader> web = std::make_shared<ManualDownloader>();
    std::vector<engine::SpriteRef> avatars;

    void SetUp() override {
        platform::WebPictures::SetDownloader(world, web);
        // The decoder stands in for SDL_image: three bytes are a picture, anything else is not.
        platform::WebPictures::SetDecoder(world, [](const std::vector<std::uint8_t>& bytes,
                                                    const std::string& name, std::string& error) {
            if (bytes.size() != 3) {
                error = "Not a picture";
                return engine::SpriteRef{};
            }
            auto s = std::make_shared<engine::Sprite>();
            s->name = name;
            return engine::SpriteRef(s);
        });
        // The position in this list is the number in a built-in address: "local/2" has to give
        // avatars[2].
        for (int i = 0; i < 3; ++i) {
            auto s = std::make_shared<engine::Sprite>();
            s->name = "avatar" + std::to_string(i);
            avatars.push_back(s);
        }
        World::BuildScope build(world);
        world.CreateObject("Resources")->AddComponent<ResourceManager>()->SetAvatars(avatars);
    }
    // Counts the objects that carry running loads: children named "Child" directly under a root.
    // One already marked for destruction is left out, so the count drops without waiting for the
    // actual removal.
    std::size_t Hosts() const {
        std::size_t n = 0;
        for (auto* root : world.Roots())
            for (auto* child : root->Children())
                n += child->Name() == "Child" && !child->IsDestroyPending();
        return n;
    }
};

TEST_F(ImageTasks, BuiltInAddressesAreDoneAtOnce) {
    struct Case {
        const char* url;
        int avatar;  // -1: no picture
    };
    // With three avatars the valid numbers are 0 to 2, so "local/3" is just past the end,
    // "local/x" has no number and "local" has no second part. These end as finished tasks with no
    // picture and no error, not as failures.
    const Case cases[] = {
        {"local/0", 0}, {"local/2", 2}, {"local/3", -1}, {"local/x", -1}, {"local", -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto task = ImageTask::Create(c.url);
        EXPECT_TRUE(task->IsDone());
        EXPECT_TRUE(task->Error().empty());
        EXPECT_FALSE(task->Loading());
        EXPECT_EQ(task->Sprite(), c.avatar < 0 ? nullptr : avatars[c.avatar]);
    }
    EXPECT_TRUE(web->requests.empty());
}

TEST_F(ImageTasks, AFinishedDownloadServesLaterTasksFromTheCache) {
    auto first = ImageTask::Create("https://pictures.example/a.png");
    EXPECT_FALSE(first->IsDone());
    EXPECT_EQ(Hosts(), 1u);
    // This only marks the request; the task takes the bytes while the frames below run.
    web->requests.at(0).second->Succeed();
    world.RunFrames(2);
    ASSERT_TRUE(first->IsDone());
    ASSERT_TRUE(first->Sprite());
    EXPECT_EQ(Hosts(), 0u);  // the host object went with the load

    auto second = ImageTask::Create("https://pictures.example/a.png");
    EXPECT_TRUE(second->IsDone());  // before Create returned
    EXPECT_EQ(second->Sprite(), first->Sprite());
    EXPECT_EQ(Hosts(), 0u);  // no host for a cache hit
    EXPECT_EQ(web->requests.size(), 1u);

    // With both extra arguments true the finished entry is passed over: the task starts unfinished
    // and the request count goes from 1 to 2.
    auto forced = ImageTask::Create("https://pictures.example/a.png", true, true);
    EXPECT_FALSE(forced->IsDone());
    EXPECT_EQ(web->requests.size(), 2u);
}

TEST_F(ImageTasks, FailuresAreCachedWithTheirError) {
    struct Case {
        const char* url;
        bool downloads;  // false: the download fails; true: it succeeds but is not a picture
        const char* error;
    };
    const Case cases[] = {{"https://pictures.example/missing", false, "HTTP 404"},
                          {"https://pictures.example/text", true, "Not a picture"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto task = ImageTask::Create(c.url);
        auto& request = *web->requests.back().second;
        if (c.downloads) {
            // One byte is not the three the decoder accepts, so the request ends without an error
            // of its own and the task's error has to come from the decoder.
            request.body = {9};
            request.done = true;
        } else {
            request.Fail(c.error);
        }
        world.RunFrames(2);
        ASSERT_TRUE(task->IsDone());
        EXPECT_EQ(task->Sprite(), nullptr);
        EXPECT_EQ(task->Error(), c.error);
        // Made without running a frame, so the error can only come from the cached task; a failed
        // address is not tried again by a plain Create.
        auto again = ImageTask::Create(c.url);
        EXPECT_TRUE(again->IsDone());
        EXPECT_EQ(again->Error(), c.error);
    }
}

TEST_F(ImageTasks, TwoTasksInOneFrameBothDownloadAndTheLaterFinishIsCached) {
    auto a = ImageTask::Create("https://pictures.example/b.png");
    auto b = ImageTask::Create("https://pictures.example/b.png");
    ASSERT_EQ(web->requests.size(), 2u);
    // Neither task was finished when the other was created, so each has its own request. They end
    // in reverse order to show that the cache goes by finishing, not by creation.
    web->requests[1].second->Succeed();
    world.RunFrames(2);
    EXPECT_EQ(ImageTask::Cached("https://pictures.example/b.png"), b);
    // The later finish replaces the cached task even though it is a failure and the earlier one
    // had a picture.
    web->requests[0].second->Fail("Timed out");
    world.RunFrames(2);
    EXPECT_EQ(ImageTask::Cached("https://pictures.example/b.png"), a);
}

TEST_F(ImageTasks, CancelStopsTheLoadAndLeavesItUnfinished) {
    auto task = ImageTask::Create("https://pictures.example/c.png");
    // Cancelling takes effect on the error and the request at once, while the host object is
    // checked after two frames. The task stays not done, so code that waits for IsDone() alone
    // would wait forever.
    task->Cancel();
    EXPECT_EQ(task->Error(), "Canceled");
    EXPECT_TRUE(web->requests[0].second->cancelled);
    world.RunFrames(2);
    EXPECT_EQ(Hosts(), 0u);
    EXPECT_FALSE(task->IsDone());
    EXPECT_EQ(ImageTask::Cached("https://pictures.example/c.png"), nullptr);

    auto cached = ImageTask::Create("local/1");
    cached->Cancel();  // finished: nothing to stop
    EXPECT_TRUE(cached->Error().empty());
    EXPECT_TRUE(cached->IsDone());
}

TEST_F(ImageTasks, TheAvatarPanelListsTilesMarksTheCurrentOneAndStoresTheChoice) {
    // Builds what the panel makes for each entry. The image and the "Effect" child exist before
    // Wire is called with them, and the child's name matters because the test looks it up again.
    world.RegisterTemplate("Tile", [](World& w, engine::GameObject* parent) {
        auto* o = w.CreateObject("Tile", parent);
        o->AddComponent<engine::RectTransform>();
        auto* effect = w.CreateObject("Effect", o);
        auto* img = o->AddComponent<engine::Image>();
        o->AddComponent<AvatarTileUI>()->Wire(img, effect);
        return o;
    });
    const char* FACEBOOK = "https://graph.example/me/picture";
    AvatarSelectionPanel::SetSocialAvatarSource(
        world, [FACEBOOK] { return std::optional<std::string>(FACEBOOK); });
    // Set before the panel is shown, so that the first tile is the one matching the current
    // address.
    ResourceManager::SetAvatarUrl(FACEBOOK);

    AvatarSelectionPanel* panel = nullptr;
    {
        World::BuildScope build(world);
        auto* o = world.CreateObject("Panel");
        auto* content = world.CreateObject("Content", o);
        panel = o->AddComponent<AvatarSelectionPanel>();
        panel->Wire("Tile", content);
        // The panel starts inactive, and Show brings it up.
        o->SetActive(false);
    }
    panel->Show(false, nullptr);
    auto tiles = panel->Tiles();
    // One tile for the social picture comes first, then the three built-in ones, so tile n shows
    // "local/(n-1)": tiles[3] is "local/2" and tiles[2] uses avatars[1].
    ASSERT_EQ(tiles.size(), 4u);
    EXPECT_EQ(tiles[0]->Url(), FACEBOOK);
    EXPECT_EQ(tiles[3]->Url(), "local/2");
    EXPECT_TRUE(tiles[0]->Selected());
    EXPECT_FALSE(tiles[1]->Selected());
    // Built-in pictures are on the tiles at once.
    EXPECT_EQ(tiles[2]->GetComponent<engine::Image>()->GetSprite(), avatars[1]);

    // The click stores the address and moves the mark within the call; closing the panel may take
    // up to the second that is run below.
    tiles[2]->OnPointerClick({});
    EXPECT_EQ(ResourceManager::AvatarUrl(), "local/1");
    EXPECT_TRUE(tiles[2]->Selected());
    EXPECT_FALSE(tiles[0]->Selected());
    EXPECT_FALSE(tiles[0]->GetGameObject().FindChild("Effect")->ActiveSelf());
    world.RunFor(1);
    EXPECT_FALSE(panel->Showing());

    // Shown again: the tiles are made anew.
    panel->Show(false, nullptr);
    world.RunFrames(1);
    // Four and not eight: tiles from the first showing are not kept in the list. The mark on tile
    // 2 now comes from the stored address "local/1".
    EXPECT_EQ(panel->Tiles().size(), 4u);
    EXPECT_TRUE(panel->Tiles()[2]->Selected());
}

}  // namespace
