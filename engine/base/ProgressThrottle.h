#pragma once
// Workers report progress far more often than a window can repaint. The throttle lets a
// report through when the position moved by at least a step of the range or enough time
// has passed, and always lets the final position through.

#include <chrono>
#include <cstdint>

namespace vanterra {

class ProgressThrottle {
public:
    using Clock = std::chrono::steady_clock;

    explicit ProgressThrottle(std::chrono::milliseconds interval = std::chrono::milliseconds(50),
                              std::uint32_t steps = 1000)
        : m_interval(interval), m_steps(steps == 0 ? 1 : steps) {}

    void SetRange(std::int64_t low, std::int64_t high);

    // True when `position` should be reported now.
    bool ShouldReport(std::int64_t position) { return ShouldReport(position, Clock::now()); }
    bool ShouldReport(std::int64_t position, Clock::time_point now);

private:
    std::chrono::milliseconds m_interval;
    std::uint32_t m_steps;
    std::int64_t m_low = 0;
    std::int64_t m_high = 0;
    std::int64_t m_lastPosition = 0;
    bool m_reported = false;
    Clock::time_point m_lastTime{};
};

}  // namespace vanterra
