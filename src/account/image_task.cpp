/*
 * Loads a picture by address in a routine on a host object of its own, so a load does not depend
 * on the component that asked for it. Create either copies a cached result or starts Load; Load
 * ends in Finish, which marks the task done, files it in the World's cache if caching is on, and
 * destroys the host. Cancel is the other way out and skips Finish, so a cancelled task is neither
 * done nor cached.
 */
#include "account/image_task.h"

#include <map>

#include "account/resource_manager.h"
#include "engine/world.h"
#include "platform/web_download.h"

namespace ZidoDizi {
namespace {
struct Cache {
    std::map<std::string, std::shared_ptr<ImageTask>> _urlVsImgDict;
};
}  // namespace

std::shared_ptr<ImageTask> ImageTask::Create(const std::string& url, bool caching,
                                             bool forceReload) {
    std::shared_ptr<ImageTask> task(new ImageTask(url, caching));
    auto& cache = engine::World::Current().Static<Cache>()._urlVsImgDict;
    const auto cached = cache.find(url);
    if (!forceReload && cached != cache.end()) {
        // A snapshot: cached tasks are always finished.
        task->_isDone = cached->second->_isDone;
        task->_sprite = cached->second->_sprite;
        task->_error = cached->second->_error;
        return task;
    }
    engine::GameObject* host = DontDestroyMono::CreateChild("Child");
    // Set before the routine starts, because Finish finds the host to destroy through _mono.
    task->_mono = host->AddComponent<SimpleMono>();
    task->_mono->StartRoutine(task->Load(task));
    return task;
}

std::shared_ptr<ImageTask> ImageTask::Cached(const std::string& url) {
    auto& cache = engine::World::Current().Static<Cache>()._urlVsImgDict;
    const auto it = cache.find(url);
    return it == cache.end() ? nullptr : it->second;
}

engine::Routine ImageTask::Load(std::shared_ptr<ImageTask> self) {
    if (ResourceManager::IsLocalUrl(_url)) {
        _sprite = ResourceManager::GetAvatarByUrl(_url);
        Finish();
        co_return;
    }
    engine::World& world = engine::World::Current();
    auto request =
        platform::WebPictures::Downloader(world).Get(_url, platform::WebPictures::Options(world));
    _request = request;
    // Awaited as a named value: g++ 12 destroys a capturing lambda twice when the awaiter is a
    // temporary of the co_await expression.
    engine::WaitUntil downloaded{[request] { return request->IsDone(); }};
    co_await downloaded;
    std::string error = request->Error();
    if (error.empty()) {
        // The decoder reports through error as well, so a body that arrived but does not decode
        // ends like a failed download: no sprite, and a text in _error.
        _sprite = platform::WebPictures::Decoder(world)(request->Body(), _url, error);
        if (!error.empty()) _sprite = nullptr;
    }
    _error = std::move(error);
    Finish();
    (void)self;  // held so that the task lives while its load runs
}

void ImageTask::Finish() {
    _isDone = true;
    _request.reset();
    // The only write to the cache, made after _isDone is set; Create relies on this when it copies
    // an entry.
    if (_caching) engine::World::Current().Static<Cache>()._urlVsImgDict[_url] = shared_from_this();
    if (auto* mono = _mono.Get()) engine::World::Current().Destroy(&mono->GetGameObject());
    _mono = nullptr;
}

void ImageTask::Cancel() {
    SimpleMono* mono = _mono.Get();
    if (!mono) return;
    _error = "Canceled";
    if (_request) _request->Cancel();
    _request.reset();
    _mono = nullptr;
    engine::World& world = mono->GetWorld();
    world.Destroy(&mono->GetGameObject());
    // Last: stopping the load may drop the last hold on this task.
    mono->StopAllRoutines();
}

void ImageTask::WaitDone::await_suspend(engine::Routine::Handle h) const {
    // Held weakly, so a wait does not keep a dropped task alive; it ends when the task is gone as
    // well as when it is done.
    engine::WaitUntil until{[weak = task->weak_from_this()] {
        auto t = weak.lock();
        return !t || t->IsDone();
    }};
    until.await_suspend(h);
}

engine::Routine ShowPicture(std::shared_ptr<ImageTask>& task,
                            const engine::Ref<engine::Image>& image, std::string url) {
    task = ImageTask::Create(url, true, false);
    // A hold of its own: the tile may reset or replace its task while this routine waits, and the
    // sprite is read from this one afterwards.
    const auto loading = task;
    co_await loading->Wait();
    if (auto* img = image.Get()) img->SetSprite(loading->Sprite());
}

}  // namespace ZidoDizi
