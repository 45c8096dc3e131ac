#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <string>
#include <thread>

#include "app/ui/Messages.h"
#include "app/ui/ProgressPoster.h"
#include "tests/ui/support/UiTestSupport.h"
#include "tests/ui/ui/LayerPage.h"

namespace vanterra::test {
namespace {

using ui::ProgressPoster;

TEST(UiProgressPoster, SixtyFourBitRangesAreScaledIntoThirtyTwoBits) {
    const struct {
        std::int64_t low, high;
        int shift;
    } cases[] = {
        {0, 100, 0},
        {0, 0x7FFFFFFF, 0},
        {0, 0x80000000LL, 1},
        {0, 1LL << 40, 10},
        {-(1LL << 40), 0, 9},
        {0, INT64_MAX, 32},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ProgressPoster::ScaleShift(c.low, c.high), c.shift) << c.low << ".." << c.high;
        EXPECT_LE(c.high >> c.shift, INT32_MAX);
        EXPECT_GE(c.low >> c.shift, INT32_MIN);
    }
}

class UiProgressPosterPage : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(page.Create()); }

    int Count(UINT message) const {
        int count = 0;
        for (const auto& [kind, value] : page.progress) count += kind == message;
        return count;
    }
    WPARAM Last(UINT message) const {
        for (auto it = page.progress.rbegin(); it != page.progress.rend(); ++it)
            if (it->first == message) return it->second;
        return static_cast<WPARAM>(-1);
    }

    LayerPage page;
};

// The worker reports 200000 positions while the page's thread is busy elsewhere: the worker
// is never held up, and the page then gets a handful of messages ending with the last values.
TEST_F(UiProgressPosterPage, CoalescesAndNeverHoldsTheWorker) {
    const HWND status = page.Control(IDC_LAYER_STATUS);
    ProgressPoster poster(page.Handle(), status);
    constexpr std::int64_t kHigh = 1LL << 40;
    std::thread worker([&] {
        poster.SetRange(0, kHigh);
        for (std::int64_t i = 1; i <= 200000; ++i) {
            poster.SetPosition(i * (kHigh / 200000));
            if (i % 1000 == 0) poster.SetStatus(u"step " + std::u16string(1, static_cast<char16_t>(u'0' + i / 20000 % 10)));
        }
        poster.SetPosition(kHigh);
    });
    // Not a single message is handled here until the worker is through.
    worker.join();
    EXPECT_TRUE(page.progress.empty());

    const int shift = ProgressPoster::ScaleShift(0, kHigh);
    ASSERT_TRUE(PumpUntil([&] { return Last(ui::WM_PROGRESS_POS) == static_cast<WPARAM>(kHigh >> shift); }));
    PumpUntil([] { return false; }, 300);
    EXPECT_EQ(Count(ui::WM_PROGRESS_RANGE), 1);
    EXPECT_LE(Count(ui::WM_PROGRESS_POS), 2);
    EXPECT_EQ(Last(ui::WM_PROGRESS_POS), static_cast<WPARAM>(kHigh >> shift));
    EXPECT_EQ(page.progressHigh.front(), static_cast<LPARAM>(kHigh >> shift));
    wchar_t text[32] = {};
    GetWindowTextW(status, text, 32);
    EXPECT_STREQ(text, L"step 0");
}

// While the page pumps, each kind is handed over at most about ten times a second, and the
// last value always arrives.
TEST_F(UiProgressPosterPage, PacesDeliveriesWhileThePagePumps) {
    ProgressPoster poster(page.Handle());
    std::atomic<bool> done{false};
    const ULONGLONG start = GetTickCount64();
    std::thread worker([&] {
        poster.SetRange(0, 1000000);
        for (int i = 0; i <= 1000000; ++i) {
            poster.SetPosition(i);
            if (i % 1000 == 0) Sleep(1);
        }
        done = true;
    });
    PumpUntil([&] { return done.load(); }, 60000);
    worker.join();
    const auto elapsedMs = static_cast<int>(GetTickCount64() - start);
    PumpUntil([&] { return Last(ui::WM_PROGRESS_POS) == 1000000u; }, 2000);
    EXPECT_EQ(Last(ui::WM_PROGRESS_POS), 1000000u);
    EXPECT_LE(Count(ui::WM_PROGRESS_POS), elapsedMs / 100 + 3) << elapsedMs << " ms";
}

TEST_F(UiProgressPosterPage, FlushHandsOverWhatIsPendingAtOnce) {
    ProgressPoster poster(page.Handle());
    poster.SetRange(0, 10);
    poster.SetPosition(7);
    poster.Flush();
    EXPECT_EQ(Last(ui::WM_PROGRESS_RANGE), 0u);
    EXPECT_EQ(Last(ui::WM_PROGRESS_POS), 7u);
    const std::size_t delivered = page.progress.size();
    poster.Flush();
    EXPECT_EQ(page.progress.size(), delivered) << "nothing new, nothing sent";
}

// A text the page set itself (paused, stopping) stays while held, whatever the worker posts
// meanwhile; after the release the worker's next text shows again.
TEST_F(UiProgressPosterPage, AHeldStatusKeepsThePagesText) {
    const HWND status = page.Control(IDC_LAYER_STATUS);
    ProgressPoster poster(page.Handle(), status);
    auto shown = [status] {
        wchar_t text[64] = {};
        GetWindowTextW(status, text, 64);
        return std::wstring(text);
    };
    poster.SetStatus(u"scanning 1");
    poster.HoldStatus(true);
    SetWindowTextW(status, L"paused");
    std::thread([&] { poster.SetStatus(u"scanning 2"); }).join();
    PumpUntil([] { return false; }, 300);
    poster.Flush();
    EXPECT_EQ(shown(), L"paused");

    poster.HoldStatus(false);
    std::thread([&] { poster.SetStatus(u"scanning 3"); }).join();
    EXPECT_TRUE(PumpUntil([&] { return shown() == L"scanning 3"; }));
}

// A value Flush handed over is not handed over again by the message still on its way, so a
// text the page writes after Flush (its end text) stays.
TEST_F(UiProgressPosterPage, AFlushedValueIsNotDeliveredAgain) {
    const HWND status = page.Control(IDC_LAYER_STATUS);
    ProgressPoster poster(page.Handle(), status);
    std::thread([&] { poster.SetStatus(u"last of the worker"); }).join();
    poster.Flush();
    SetWindowTextW(status, L"the end");
    PumpUntil([] { return false; }, 300);
    wchar_t text[64] = {};
    GetWindowTextW(status, text, 64);
    EXPECT_STREQ(text, L"the end");
}

}  // namespace
}  // namespace vanterra::test
