#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "engine/base/ProgressSink.h"
#include "engine/base/StatusSink.h"

namespace vanterra::ui {

// The progress and status sinks a page hands to its worker. The worker only stores the newest
// values and, when none is on its way, posts one message; it never waits for the window. On
// the page's thread the newest values are then handed to the page: WM_PROGRESS_RANGE
// (wParam low, lParam high) and WM_PROGRESS_POS (wParam position), signed 32-bit each, and the
// status text into the status control. Each kind goes at most about ten times a second.
//
// 64-bit ranges are scaled down by a power of two until both ends fit in 32 bits; positions
// are scaled alike and kept inside the range.
//
// Make it on the page's thread, and destroy it only after the worker has ended. In the done
// handler call Flush first, so that the bar and the status show the worker's last values.
class ProgressPoster : public ProgressSink, public StatusSink {
public:
    // `page` receives the progress messages; `statusControl` (may be null) shows the status.
    explicit ProgressPoster(HWND page, HWND statusControl = nullptr);
    ~ProgressPoster() override;
    ProgressPoster(const ProgressPoster&) = delete;
    ProgressPoster& operator=(const ProgressPoster&) = delete;

    void SetRange(std::int64_t low, std::int64_t high) override;
    void SetPosition(std::int64_t position) override;
    void SetStatus(std::u16string_view text) override;

    // Hands any value not yet delivered to the page now (the page's thread only).
    void Flush();
    // While held, the worker's status texts are taken but not shown, so a text the page set
    // itself (paused, stopping) stays until the page releases it (the page's thread only).
    void HoldStatus(bool hold) { m_statusHeld = hold; }

    // The range and position as the page gets them.
    static int ScaleShift(std::int64_t low, std::int64_t high);

private:
    enum Kind { kRange = 0, kPosition = 1, kStatus = 2, kKinds = 3 };
    struct Channel {
        std::atomic<std::uint64_t> version{0};
        std::uint64_t delivered = 0;
        std::atomic<bool> inFlight{false};
    };

    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void Changed(Kind kind);
    void Deliver(Kind kind);
    void OnTimer(Kind kind);

    HWND m_page;
    HWND m_status;
    HWND m_window = nullptr;
    bool m_statusHeld = false;
    std::atomic<std::int64_t> m_low{0};
    std::atomic<std::int64_t> m_high{0};
    std::atomic<std::int64_t> m_position{0};
    std::mutex m_textMutex;
    std::wstring m_text;
    Channel m_channels[kKinds];
};

}  // namespace vanterra::ui
