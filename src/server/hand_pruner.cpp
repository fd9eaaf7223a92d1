/*
 * Deletes old hands through the backend's Api on a background thread that sleeps between rounds on
 * a condition variable, so destruction can wake it early.
 */
#include "server/hand_pruner.h"

namespace server {

HandPruner::HandPruner(services::backend::Api& api, int days, std::function<std::int64_t()> unixNow,
                       std::function<void(const std::string&)> log)
    : _api(api), _days(days), _unixNow(std::move(unixNow)), _log(std::move(log)) {}

HandPruner::~HandPruner() {
    {
        // The flag is set under the lock so that the thread cannot miss it between its test and
        // its wait. The join then lets a running prune finish.
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _wake.notify_all();
    if (_thread.joinable()) _thread.join();
}

int HandPruner::PruneNow() {
    const int pruned = _api.PruneHands(services::backend::HandsKeptFrom(_unixNow(), _days));
    if (pruned > 0 && _log)
        _log("forgot " + std::to_string(pruned) + " hands played over " + std::to_string(_days) +
             " days ago");
    return pruned;
}

// Call it once: assigning over a running thread ends the program.
void HandPruner::Start(std::chrono::milliseconds every) {
    _thread = std::thread([this, every] {
        std::unique_lock lock(_mutex);
        while (!_stopping) {
            // Pruning runs unlocked, or the destructor would block on the mutex before it could
            // set the flag.
            lock.unlock();
            PruneNow();
            lock.lock();
            _wake.wait_for(lock, every, [this] { return _stopping; });
        }
    });
}

}  // namespace server
