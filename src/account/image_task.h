#pragma once
// Turns a picture address into a picture: built-in avatars ("local/N") at once, web addresses
// by downloading. Every finished task is kept in the World's cache under its address (failures
// too), so an address is fetched once per run however many places show it; a task for a cached
// address is done before its creation returns and makes no host object.
//
//   auto task = ImageTask::Create(url);
//   co_await task->Wait();            // in a routine, or poll task->IsDone() every frame
//   image->SetSprite(task->Sprite());
#include <memory>
#include <string>

#include "engine/image.h"
#include "engine/object.h"
#include "engine/routine.h"
#include "engine/sprite.h"
#include "ui/dont_destroy_mono.h"

namespace platform {
class WebRequest;
}

namespace ZidoDizi {

class ImageTask : public std::enable_shared_from_this<ImageTask> {
  public:
    // Creates the task and starts the load (or copies a cached result) at once. Needs a current
    // World. Every use in the game passes caching true and forceReload false.
    static std::shared_ptr<ImageTask> Create(const std::string& url, bool caching = true,
                                             bool forceReload = false);

    bool IsDone() const { return _isDone; }
    void SetIsDone(bool done) { _isDone = done; }
    const engine::SpriteRef& Sprite() const { return _sprite; }
    void SetSprite(engine::SpriteRef sprite) { _sprite = std::move(sprite); }
    // Empty on success.
    const std::string& Error() const { return _error; }
    void SetError(std::string error) { _error = std::move(error); }
    const std::string& Url() const { return _url; }

    // Stops a running load: the error becomes "Canceled" and the task is never done. Does nothing
    // once the load has ended, or for a task served from the cache.
    void Cancel();
    bool Loading() const { return static_cast<bool>(_mono); }

    // The wait for a routine: ends when the task is done. Keep the task while waiting.
    struct WaitDone {
        const ImageTask* task;  // a plain pointer: awaiters may be copied around freely
        bool await_ready() const { return task->IsDone(); }
        void await_suspend(engine::Routine::Handle h) const;
        void await_resume() const noexcept {}
    };
    WaitDone Wait() const { return WaitDone{this}; }

    // The cache entry for an address, or null.
    static std::shared_ptr<ImageTask> Cached(const std::string& url);

  private:
    ImageTask(std::string url, bool caching) : _url(std::move(url)), _caching(caching) {}
    engine::Routine Load(std::shared_ptr<ImageTask> self);
    void Finish();

    bool _isDone = false;
    engine::SpriteRef _sprite;
    std::string _error;
    std::string _url;
    bool _caching;
    engine::Ref<SimpleMono> _mono;
    std::shared_ptr<platform::WebRequest> _request;
};

// The routine of a tile that shows the picture at `url`: keeps the task in `task`, so that the tile
// can tell what it shows, and puts the picture on `image` once it has arrived. Both belong to the
// component that runs the routine, whose routines end with it.
engine::Routine ShowPicture(std::shared_ptr<ImageTask>& task,
                            const engine::Ref<engine::Image>& image, std::string url);

}  // namespace ZidoDizi
