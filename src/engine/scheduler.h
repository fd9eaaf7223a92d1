#pragma once
// The World's routine runner. A routine waiting on time sits in a timer queue and costs nothing
// per frame; routines due in the same frame resume in the order they started waiting.
#include <cstdint>
#include <functional>
#include <memory>
#include <queue>
#include <vector>

#include "engine/routine.h"

namespace engine {

class Component;

struct RoutineTask {
    Scheduler* scheduler = nullptr;
    std::uint32_t slot = 0;
    std::uint32_t generation = 1;
    Component* owner = nullptr;
    Routine root;
    int running = 0;  // > 0 while one of its frames is executing
    bool cancelled = false;
    bool inUse = false;
    RoutineTask** ownerHead = nullptr;
    RoutineTask* prev = nullptr;
    RoutineTask* next = nullptr;
};

class Scheduler {
  public:
    Scheduler(const std::int64_t* nowMicros, const std::uint64_t* frame)
        : _now(nowMicros), _frame(frame) {}
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // Runs the first step at once. `ownerHead` is the owner's list of routines.
    RoutineHandle Start(Routine routine, Component* owner, RoutineTask*& ownerHead);
    void Stop(RoutineHandle handle);
    void StopAll(RoutineTask*& ownerHead);
    bool IsRunning(RoutineHandle handle) const;
    std::size_t RunningCount() const { return _running; }

    // Frame steps: routines due this frame, then the end-of-frame waits.
    void ResumeDue();
    void ResumeEndOfFrame();

    // Used by the waits.
    void WaitTime(Routine::Handle h, float seconds);
    void WaitFrame(Routine::Handle h);
    void WaitEnd(Routine::Handle h);
    void WaitCondition(Routine::Handle h, std::function<bool()> ready);

  private:
    struct Entry {
        RoutineTask* task;
        std::uint32_t generation;
        std::coroutine_handle<> leaf;
        std::uint64_t seq;
        std::uint64_t frame;
        std::int64_t due;
        std::function<bool()> ready;  // condition waits only
    };
    struct Later {
        bool operator()(const Entry& a, const Entry& b) const {
            return a.due != b.due ? a.due > b.due : a.seq > b.seq;
        }
    };

    Entry MakeEntry(Routine::Handle h);
    static bool Stale(const Entry& e) {
        return e.task->generation != e.generation || e.task->cancelled;
    }
    void Resume(const Entry& e);
    void AfterRun(RoutineTask* task);
    void Finish(RoutineTask* task);

    const std::int64_t* _now;
    const std::uint64_t* _frame;
    std::vector<std::unique_ptr<RoutineTask>> _tasks;
    std::vector<std::uint32_t> _free;
    std::size_t _running = 0;
    std::uint64_t _nextSeq = 1;
    std::priority_queue<Entry, std::vector<Entry>, Later> _timers;
    std::vector<Entry> _frameWaits;
    std::vector<Entry> _conditionWaits;
    std::vector<Entry> _endWaits;
    std::vector<Entry> _batch;
};

}  // namespace engine
