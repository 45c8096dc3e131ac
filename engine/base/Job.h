#pragma once
// Control of one worker's long operation: an atomic stop request and a cooperative pause
// gate. The worker calls Continue() wherever it polls for stop; a paused job blocks there
// until it is resumed or stopped. No thread is ever suspended from outside, so a paused
// worker never holds a lock or half a record.

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace vanterra {

class Job {
public:
    // Asks the worker to stop at its next check; also releases a pause.
    void RequestStop();
    // The worker blocks at its next check until Resume or RequestStop.
    void Pause();
    void Resume();
    // Clears stop and pause for the next run.
    void Reset();

    bool StopRequested() const { return m_stop.load(std::memory_order_acquire); }
    bool Paused() const;

    // The worker's check: waits while paused, then returns false when stop was asked for.
    bool Continue();

private:
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    std::condition_variable m_resumed;
    bool m_paused = false;
};

}  // namespace vanterra
