/*
 * A worker polls Continue, which holds it on the condition variable while m_paused is set;
 * controlling threads change that flag under the mutex and then wake it.
 */
#include "engine/base/Job.h"

namespace vanterra {

void Job::RequestStop() {
    {
        std::lock_guard lock(m_mutex);
        m_stop.store(true, std::memory_order_release);
        m_paused = false;
    }
    m_resumed.notify_all();
}

void Job::Pause() {
    std::lock_guard lock(m_mutex);
    // Checked under the lock that RequestStop holds while it sets the flag, so a late Pause cannot
    // block a stopped worker.
    if (!StopRequested()) m_paused = true;
}

void Job::Resume() {
    {
        std::lock_guard lock(m_mutex);
        m_paused = false;
    }
    m_resumed.notify_all();
}

void Job::Reset() {
    std::lock_guard lock(m_mutex);
    m_stop.store(false, std::memory_order_release);
    m_paused = false;
}

bool Job::Paused() const {
    std::lock_guard lock(m_mutex);
    return m_paused;
}

bool Job::Continue() {
    if (StopRequested()) return false;
    std::unique_lock lock(m_mutex);
    m_resumed.wait(lock, [this] { return !m_paused; });
    return !StopRequested();
}

}  // namespace vanterra
