/*
 * Drives routines from their first step to their end. Start links a task into its owner's list and
 * runs the routine to its first wait; each wait files an Entry, and ResumeDue or ResumeEndOfFrame
 * later resumes it. AfterRun follows each run or stop, and hands finished or cancelled tasks to
 * Finish, which frees the slot. Entries and handles carry the slot's generation, so those left
 * from an earlier use of a slot are ignored.
 */
#include "engine/scheduler.h"

#include <algorithm>
#include <cmath>

namespace engine {

std::coroutine_handle<> Routine::FinalAwaiter::await_suspend(Handle h) noexcept {
    // A finished child passes control straight to the parent awaiting it; a root has no
    // continuation, so control returns to whoever called resume().
    if (auto c = h.promise().continuation) return c;
    return std::noop_coroutine();
}

namespace {
Scheduler& SchedulerOf(Routine::Handle h) {
    // Start sets the root's task before the first resume and NestedAwaiter copies it to children,
    // so a wait at any depth finds its scheduler.
    return *h.promise().task->scheduler;
}
}  // namespace

void WaitSeconds::await_suspend(Routine::Handle h) const {
    SchedulerOf(h).WaitTime(h, seconds);
}
void NextFrame::await_suspend(Routine::Handle h) const {
    SchedulerOf(h).WaitFrame(h);
}
void EndOfFrame::await_suspend(Routine::Handle h) const {
    SchedulerOf(h).WaitEnd(h);
}
void WaitUntil::await_suspend(Routine::Handle h) {
    SchedulerOf(h).WaitCondition(h, std::move(condition));
}
void WaitWhile::await_suspend(Routine::Handle h) {
    SchedulerOf(h).WaitCondition(h, [c = std::move(condition)] { return !c(); });
}

// Frames are destroyed in the body, while the task table and wait lists still exist.
Scheduler::~Scheduler() {
    for (auto& t : _tasks)
        if (t->inUse) t->root = Routine();
}

RoutineHandle Scheduler::Start(Routine routine, Component* owner, RoutineTask*& ownerHead) {
    if (!routine.Valid() || routine.Done()) return {};
    RoutineTask* task;
    if (!_free.empty()) {
        task = _tasks[_free.back()].get();
        _free.pop_back();
    } else {
        _tasks.push_back(std::make_unique<RoutineTask>());
        task = _tasks.back().get();
        task->slot = static_cast<std::uint32_t>(_tasks.size() - 1);
        task->scheduler = this;
    }
    task->inUse = true;
    task->cancelled = false;
    task->running = 0;
    task->owner = owner;
    task->root = std::move(routine);
    task->root.GetHandle().promise().task = task;
    task->ownerHead = &ownerHead;
    task->prev = nullptr;
    task->next = ownerHead;
    if (ownerHead) ownerHead->prev = task;
    ownerHead = task;
    ++_running;

    // Taken before the first step: if the routine ends in it, Finish raises the generation and
    // this handle correctly reads as not running.
    const RoutineHandle handle{task->slot, task->generation};
    ++task->running;
    task->root.GetHandle().resume();
    --task->running;
    AfterRun(task);
    return handle;
}

bool Scheduler::IsRunning(RoutineHandle handle) const {
    if (!handle || handle.slot >= _tasks.size()) return false;
    const auto& t = *_tasks[handle.slot];
    return t.inUse && t.generation == handle.generation && !t.cancelled;
}

// A routine may stop itself: running is then above 0, so AfterRun leaves the frame alone until
// control comes back to Start or Resume.
void Scheduler::Stop(RoutineHandle handle) {
    if (!IsRunning(handle)) return;
    RoutineTask* task = _tasks[handle.slot].get();
    task->cancelled = true;
    AfterRun(task);
}

void Scheduler::StopAll(RoutineTask*& ownerHead) {
    for (RoutineTask* t = ownerHead; t;) {
        // Read first, because Finish clears the link.
        RoutineTask* next = t->next;
        t->cancelled = true;
        AfterRun(t);
        t = next;
    }
}

void Scheduler::AfterRun(RoutineTask* task) {
    if (task->running > 0 || !task->inUse) return;
    if (!task->cancelled && !task->root.Done()) return;
    std::exception_ptr error;
    // Copied out before Finish destroys the frame holding it, and rethrown only once the
    // bookkeeping is complete.
    if (task->root.Done()) error = task->root.GetHandle().promise().error;
    Finish(task);
    if (error) std::rethrow_exception(error);
}

void Scheduler::Finish(RoutineTask* task) {
    if (task->prev)
        task->prev->next = task->next;
    else
        *task->ownerHead = task->next;
    if (task->next) task->next->prev = task->prev;
    task->prev = task->next = nullptr;
    task->ownerHead = nullptr;
    task->inUse = false;
    task->cancelled = false;
    // Generation 0 means "no routine" in a RoutineHandle, so the counter skips it on wrapping.
    if (++task->generation == 0) task->generation = 1;
    --_running;
    _free.push_back(task->slot);
    // Last: destroying the frames may run destructors that start or stop other routines.
    Routine dead = std::move(task->root);
}

Scheduler::Entry Scheduler::MakeEntry(Routine::Handle h) {
    RoutineTask* t = h.promise().task;
    return Entry{t, t->generation, h, _nextSeq++, *_frame, 0, nullptr};
}

void Scheduler::WaitTime(Routine::Handle h, float seconds) {
    Entry e = MakeEntry(h);
    // Negative waits count as zero; 0.5 s becomes 500000 microseconds.
    const double micros = std::max(0.0, static_cast<double>(seconds)) * 1e6;
    e.due = *_now + static_cast<std::int64_t>(std::llround(micros));
    _timers.push(std::move(e));
}

void Scheduler::WaitFrame(Routine::Handle h) {
    _frameWaits.push_back(MakeEntry(h));
}

void Scheduler::WaitEnd(Routine::Handle h) {
    _endWaits.push_back(MakeEntry(h));
}

void Scheduler::WaitCondition(Routine::Handle h, std::function<bool()> ready) {
    Entry e = MakeEntry(h);
    e.ready = std::move(ready);
    _conditionWaits.push_back(std::move(e));
}

void Scheduler::Resume(const Entry& e) {
    RoutineTask* task = e.task;
    ++task->running;
    e.leaf.resume();
    --task->running;
    AfterRun(task);
}

void Scheduler::ResumeDue() {
    const std::uint64_t frame = *_frame;
    _batch.clear();
    // Waits that began in this very frame go on in a later one.
    std::vector<Entry> notYet;
    // A stopped routine's timer is not searched for; it stays queued until due and is dropped here
    // as stale.
    while (!_timers.empty() && _timers.top().due <= *_now) {
        Entry e = _timers.top();
        _timers.pop();
        if (Stale(e)) continue;
        (e.frame >= frame ? notYet : _batch).push_back(std::move(e));
    }
    // Put back only after the loop, which would otherwise pop the same due entries for ever.
    for (auto& e : notYet) _timers.push(std::move(e));

    auto take = [&](std::vector<Entry>& waits) {
        std::vector<Entry> keep;
        for (auto& e : waits) {
            if (Stale(e)) continue;
            (e.frame >= frame ? keep : _batch).push_back(std::move(e));
        }
        waits = std::move(keep);
    };
    take(_frameWaits);
    take(_conditionWaits);
    if (_batch.empty()) return;

    // Timers, frame waits and conditions are merged by seq, so the order of waiting holds across
    // the kinds.
    std::sort(_batch.begin(), _batch.end(),
              [](const Entry& a, const Entry& b) { return a.seq < b.seq; });
    std::vector<Entry> batch = std::move(_batch);
    _batch.clear();
    for (auto& e : batch) {
        // Checked again, as a routine resumed earlier in the batch may have stopped this one.
        if (Stale(e)) continue;
        if (e.ready && !e.ready()) {
            // An unmet condition keeps its old seq, and so its place in the order. The test itself
            // may have stopped the routine.
            if (!Stale(e)) _conditionWaits.push_back(std::move(e));
            continue;
        }
        Resume(e);
    }
}

void Scheduler::ResumeEndOfFrame() {
    if (_endWaits.empty()) return;
    // Taken out whole, so a routine that awaits EndOfFrame again goes on at the next call, not in
    // this loop.
    std::vector<Entry> waits = std::move(_endWaits);
    _endWaits.clear();
    for (auto& e : waits)
        if (!Stale(e)) Resume(e);
}

}  // namespace engine
