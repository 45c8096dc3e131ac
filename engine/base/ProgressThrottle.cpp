/*
 * Measures each position against the last one let through and moves that mark only when the answer
 * is true, so small refused moves add up.
 */
#include "engine/base/ProgressThrottle.h"

namespace vanterra {

void ProgressThrottle::SetRange(std::int64_t low, std::int64_t high) {
    m_low = low;
    m_high = high;
    // Lets the next position through, however recent the last report was.
    m_reported = false;
}

bool ProgressThrottle::ShouldReport(std::int64_t position, Clock::time_point now) {
    const auto span = static_cast<std::uint64_t>(m_high) - static_cast<std::uint64_t>(m_low);
    // A range of 0 to 100000 with 1000 steps gives a step of 100; a range shorter than the step
    // count gives 1.
    const std::uint64_t step = span / m_steps == 0 ? 1 : span / m_steps;
    const auto moved = position >= m_lastPosition
                           ? static_cast<std::uint64_t>(position) - static_cast<std::uint64_t>(m_lastPosition)
                           : static_cast<std::uint64_t>(m_lastPosition) - static_cast<std::uint64_t>(position);
    // With an interval of 50 ms, a move of a full step waits 12 ms and a smaller one 50 ms; the
    // ends of the range do not wait.
    const bool report = !m_reported || position >= m_high || position <= m_low ||
                        (moved >= step && now - m_lastTime >= m_interval / 4) || now - m_lastTime >= m_interval;
    if (report && !(m_reported && position == m_lastPosition)) {
        m_reported = true;
        m_lastPosition = position;
        m_lastTime = now;
        return true;
    }
    return false;
}

}  // namespace vanterra
