/*
 * Runs WorkerJob against a real page window and checks how its worker thread and the page's
 * message loop work together. A test typically starts a lambda on the job, waits for it, pumps
 * what is still queued and then reads the done messages the page stored, whose wParam carries the
 * lambda's return value. The page stores them on its own thread, so that list needs no lock, while
 * the counters and flags shared with a worker are atomic.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <stdexcept>

#include "app/ui/WorkerJob.h"
#include "tests/ui/support/UiTestSupport.h"
#include "tests/ui/ui/LayerPage.h"

namespace vanterra::test {
namespace {

using ui::WorkerJob;

constexpr UINT kDone = WM_APP + 50;
constexpr UINT kPing = WM_APP + 51;
constexpr LPARAM kStopped = 2;
constexpr LPARAM kCompleted = 1;

// A page that records the done messages and answers the worker's pings.
class JobPage : public LayerPage {
public:
    std::vector<WPARAM> outcomes;
    std::atomic<int> pings{0};

protected:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override {
        if (message == kDone) {
            outcomes.push_back(wParam);
            return true;
        }
        if (message == kPing) {
            ++pings;
            return true;
        }
        return LayerPage::OnMessage(message, wParam, lParam, result);
    }
};

class UiWorkerJob : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(page.Create()); }
    JobPage page;
};

// The worker needs the page's thread (it waits for its ping to be handled): a plain join
// would never return, Wait does.
TEST_F(UiWorkerJob, WaitPumpsMessagesAndTheDoneMessageComesLast) {
    WorkerJob job(page.Handle(), kDone);
    const HWND window = page.Handle();
    ASSERT_TRUE(job.Start([&, window](Job&) -> LPARAM {
        // Posted, not sent: the ping is counted only when the page's thread handles messages,
        // which during this test happens inside Wait.
        PostMessageW(window, kPing, 0, 0);
        while (page.pings == 0) Sleep(1);
        return kCompleted;
    }));
    EXPECT_TRUE(job.Wait(20000));
    EXPECT_FALSE(job.Running());
    PumpPending();
    ASSERT_EQ(page.outcomes.size(), 1u);
    EXPECT_EQ(page.outcomes[0], static_cast<WPARAM>(kCompleted));
}

TEST_F(UiWorkerJob, PauseHoldsTheWorkerAndStopReleasesIt) {
    WorkerJob job(page.Handle(), kDone);
    std::atomic<long> rounds{0};
    ASSERT_TRUE(job.Start([&](Job& control) -> LPARAM {
        while (control.Continue()) {
            ++rounds;
            Sleep(1);
        }
        return kStopped;
    }));
    ASSERT_TRUE(PumpUntil([&] { return rounds > 5; }));
    // If this second lambda ran after all, its 0 would also show up as an extra outcome in the
    // size check below.
    EXPECT_FALSE(job.Start([](Job&) -> LPARAM { return 0; })) << "one worker at a time";

    job.Pause();
    // The worker may still finish the round it is in; then it holds at its next check.
    long held = rounds;
    // Waits for two equal readings 20 ms apart. If rounds is 7 at the pause and the worker
    // finishes one more, the first pass reads 8 and stores it, and the second reads 8 again and
    // breaks.
    for (int i = 0; i < 100; ++i) {
        Sleep(20);
        if (rounds == held) break;
        held = rounds;
    }
    Sleep(100);
    EXPECT_EQ(rounds, held) << "a paused worker makes no rounds";
    EXPECT_TRUE(job.Running());

    job.Resume();
    ASSERT_TRUE(PumpUntil([&] { return rounds > held + 5; }));

    job.Pause();
    Sleep(20);
    job.Stop();  // while paused
    EXPECT_TRUE(job.Wait(20000));
    PumpPending();
    ASSERT_EQ(page.outcomes.size(), 1u);
    EXPECT_EQ(page.outcomes[0], static_cast<WPARAM>(kStopped));

    // A finished job can run again, with a fresh stop request.
    ASSERT_TRUE(job.Start([](Job& control) -> LPARAM { return control.StopRequested() ? kStopped : kCompleted; }));
    EXPECT_TRUE(job.Wait(20000));
    PumpPending();
    ASSERT_EQ(page.outcomes.size(), 2u);
    EXPECT_EQ(page.outcomes[1], static_cast<WPARAM>(kCompleted));
}

TEST_F(UiWorkerJob, AQuitSeenWhileWaitingIsPostedAgain) {
    WorkerJob job(page.Handle(), kDone);
    ASSERT_TRUE(job.Start([](Job&) -> LPARAM {
        Sleep(200);
        return kCompleted;
    }));
    // Posted while the worker is still in its 200 ms sleep, so Wait meets the quit before the job
    // is done. Swallowing it would leave an outer message loop running for ever.
    PostQuitMessage(9);
    EXPECT_TRUE(job.Wait(20000));
    MSG quit;
    // PM_REMOVE also clears the queue, so the quit cannot reach a later test on this thread.
    ASSERT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(quit.wParam, 9u);
}

TEST_F(UiWorkerJob, AThrowingWorkReportsFailure) {
    WorkerJob job(page.Handle(), kDone);
    ASSERT_TRUE(job.Start([](Job&) -> LPARAM { throw std::runtime_error("broken"); }));
    EXPECT_TRUE(job.Wait(20000));
    PumpPending();
    ASSERT_EQ(page.outcomes.size(), 1u);
    // wParam is unsigned; the cast back lets a negative result compare equal.
    EXPECT_EQ(static_cast<LPARAM>(page.outcomes[0]), WorkerJob::kFailed);
}

TEST_F(UiWorkerJob, DestroyingARunningJobStopsAndWaitsForIt) {
    std::atomic<bool> ended{false};
    {
        WorkerJob job(page.Handle(), kDone);
        ASSERT_TRUE(job.Start([&](Job& control) -> LPARAM {
            while (control.Continue()) Sleep(1);
            ended = true;
            return kStopped;
        }));
        // The block ends with the worker paused, so the destructor has to release it as well as
        // ask it to stop. The flag lives outside the block and can be read afterwards.
        job.Pause();
    }
    EXPECT_TRUE(ended);
}

}  // namespace
}  // namespace vanterra::test
