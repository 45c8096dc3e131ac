#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "engine/base/Job.h"
#include "engine/base/ProgressThrottle.h"

namespace vanterra {
namespace {

using namespace std::chrono_literals;

// A worker that counts until stopped, checking the job as a scan loop does.
struct Counter {
    Job job;
    std::atomic<long> count{0};
    std::thread thread{[this] {
        while (job.Continue()) ++count;
    }};
    ~Counter() {
        job.RequestStop();
        thread.join();
    }
};

void WaitUntil(const std::function<bool()>& condition) {
    for (int i = 0; i < 2000 && !condition(); ++i) std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(condition());
}

TEST(Job, PauseHoldsTheWorkerAndResumeOrStopReleasesIt) {
    Counter worker;
    WaitUntil([&] { return worker.count > 0; });
    worker.job.Pause();
    EXPECT_TRUE(worker.job.Paused());
    std::this_thread::sleep_for(20ms);
    const long held = worker.count;
    std::this_thread::sleep_for(50ms);
    EXPECT_LE(worker.count - held, 1);  // at most the check that was under way

    worker.job.Resume();
    WaitUntil([&] { return worker.count > held + 10; });

    worker.job.Pause();
    worker.job.RequestStop();  // must not leave the worker waiting for a Resume
    worker.thread.join();
    EXPECT_TRUE(worker.job.StopRequested());
    EXPECT_FALSE(worker.job.Paused());
    worker.thread = std::thread([] {});
}

TEST(Job, StopWinsOverALaterPauseAndResetClearsBoth) {
    Job job;
    job.RequestStop();
    job.Pause();
    EXPECT_FALSE(job.Paused());
    EXPECT_FALSE(job.Continue());
    job.Reset();
    EXPECT_TRUE(job.Continue());
}

TEST(ProgressThrottle, LetsThroughStepsTimeAndTheEnds) {
    using Clock = ProgressThrottle::Clock;
    ProgressThrottle throttle(100ms, 100);
    throttle.SetRange(0, 1000);
    const Clock::time_point t0{};
    EXPECT_TRUE(throttle.ShouldReport(0, t0));           // the first report
    EXPECT_FALSE(throttle.ShouldReport(1, t0 + 1ms));     // less than a step, too soon
    EXPECT_FALSE(throttle.ShouldReport(15, t0 + 2ms));    // a step, but far too soon
    EXPECT_TRUE(throttle.ShouldReport(15, t0 + 30ms));    // a step after a quarter interval
    EXPECT_FALSE(throttle.ShouldReport(16, t0 + 40ms));
    EXPECT_TRUE(throttle.ShouldReport(17, t0 + 200ms));   // time alone
    EXPECT_TRUE(throttle.ShouldReport(1000, t0 + 201ms)); // the end always
    EXPECT_FALSE(throttle.ShouldReport(1000, t0 + 202ms));// but only once
}

}  // namespace
}  // namespace vanterra
