/*
 * Carries progress and status from a worker to the page's thread without making the worker wait.
 * Each setter stores its value, raises the version of its channel and posts a message to a hidden
 * message-only window if none is under way. That window belongs to the thread that made the
 * object, where Deliver reads the newest values and passes them on. A timer then keeps the channel
 * closed for one interval, and OnTimer either reopens it or delivers what came in between.
 */
#include "app/ui/ProgressPoster.h"

#include <algorithm>
#include <limits>

#include "app/ui/Messages.h"
#include "engine/base/Utf16.h"

namespace vanterra::ui {
namespace {

constexpr wchar_t kClassName[] = L"Vanterra.ProgressPoster";
constexpr UINT kDeliver = WM_APP + 0x3A2;
constexpr UINT kIntervalMs = 100;

void RegisterPosterClass(WNDPROC procedure) {
    // The static local runs the registration once per process, so later posters share the class.
    static const ATOM atom = [procedure] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = procedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kClassName;
        return RegisterClassExW(&windowClass);
    }();
    (void)atom;
}

}  // namespace

ProgressPoster::ProgressPoster(HWND page, HWND statusControl) : m_page(page), m_status(statusControl) {
    RegisterPosterClass(WindowProc);
    m_window = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr),
                               nullptr);
    // Set only after creation, so messages sent while the window is being made find no poster and
    // go to DefWindowProcW.
    SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

ProgressPoster::~ProgressPoster() {
    if (m_window) {
        // Cleared first, so that messages arriving during destruction no longer reach this object.
        SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
        DestroyWindow(m_window);
    }
}

// Finds the smallest shift that brings both ends into 32 bits. For 0 to 5,000,000,000, a shift of
// 1 leaves 2,500,000,000, still above 2,147,483,647; a shift of 2 leaves 1,250,000,000, so the
// result is 2.
int ProgressPoster::ScaleShift(std::int64_t low, std::int64_t high) {
    int shift = 0;
    while (shift < 62 && ((high >> shift) > std::numeric_limits<std::int32_t>::max() ||
                          (low >> shift) < std::numeric_limits<std::int32_t>::min()))
        ++shift;
    return shift;
}

void ProgressPoster::SetRange(std::int64_t low, std::int64_t high) {
    m_low.store(low, std::memory_order_relaxed);
    m_high.store(high, std::memory_order_relaxed);
    Changed(kRange);
}

void ProgressPoster::SetPosition(std::int64_t position) {
    m_position.store(position, std::memory_order_relaxed);
    Changed(kPosition);
}

void ProgressPoster::SetStatus(std::u16string_view text) {
    {
        std::lock_guard lock(m_textMutex);
        m_text = Utf16ToWide(text);
    }
    Changed(kStatus);
}

void ProgressPoster::Changed(Kind kind) {
    Channel& channel = m_channels[kind];
    // Raised after the value is stored: whoever reads the new version with acquire also sees the
    // value, although that was stored relaxed.
    channel.version.fetch_add(1, std::memory_order_acq_rel);
    // Only the caller that finds nothing on its way posts: one message per kind at a time.
    if (!channel.inFlight.exchange(true, std::memory_order_acq_rel))
        PostMessageW(m_window, kDeliver, static_cast<WPARAM>(kind), 0);
}

void ProgressPoster::Deliver(Kind kind) {
    Channel& channel = m_channels[kind];
    // Read before the values. A change that comes in after this line leaves the version ahead of
    // `delivered`, so it is delivered once more rather than lost.
    channel.delivered = channel.version.load(std::memory_order_acquire);
    const std::int64_t low = m_low.load(std::memory_order_relaxed);
    const std::int64_t high = m_high.load(std::memory_order_relaxed);
    const int shift = ScaleShift(low, high);
    switch (kind) {
    case kRange:
        SendMessageW(m_page, WM_PROGRESS_RANGE, static_cast<WPARAM>(static_cast<std::int32_t>(low >> shift)),
                     static_cast<LPARAM>(static_cast<std::int32_t>(high >> shift)));
        break;
    case kPosition: {
        const std::int64_t position =
            std::clamp(m_position.load(std::memory_order_relaxed), std::min(low, high), std::max(low, high));
        SendMessageW(m_page, WM_PROGRESS_POS, static_cast<WPARAM>(static_cast<std::int32_t>(position >> shift)), 0);
        break;
    }
    case kStatus: {
        std::wstring text;
        {
            std::lock_guard lock(m_textMutex);
            text = m_text;
        }
        if (m_status && !m_statusHeld) SetWindowTextW(m_status, text.c_str());
        break;
    }
    default:
        break;
    }
}

void ProgressPoster::OnTimer(Kind kind) {
    // Window timers repeat, so this one is stopped to act once. Ids are the kind plus 1.
    KillTimer(m_window, static_cast<UINT_PTR>(kind) + 1);
    Channel& channel = m_channels[kind];
    // The flag is cleared before the versions are compared. In the other order, a worker storing a
    // value between the two steps would see the flag set and not post, and the value would stay
    // behind.
    channel.inFlight.store(false, std::memory_order_release);
    // A value that came while the last one was on its way has not been posted: take it now,
    // unless the worker has just posted it itself.
    if (channel.version.load(std::memory_order_acquire) != channel.delivered &&
        !channel.inFlight.exchange(true, std::memory_order_acq_rel)) {
        Deliver(kind);
        // This delivery needed no message, but the flag is set again, so the channel waits another
        // interval.
        SetTimer(m_window, static_cast<UINT_PTR>(kind) + 1, kIntervalMs, nullptr);
    }
}

void ProgressPoster::Flush() {
    for (const Kind kind : {kRange, kPosition, kStatus})
        if (m_channels[kind].version.load(std::memory_order_acquire) != m_channels[kind].delivered) Deliver(kind);
}

LRESULT CALLBACK ProgressPoster::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* poster = reinterpret_cast<ProgressPoster*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (poster && message == kDeliver && wParam < kKinds) {
        const auto kind = static_cast<Kind>(wParam);
        // A Flush may have handed this value over already: the page may have written its
        // own text since, which an old value must not cover.
        if (poster->m_channels[kind].version.load(std::memory_order_acquire) != poster->m_channels[kind].delivered)
            poster->Deliver(kind);
        // The flag stays set until the timer: that spaces the messages out.
        SetTimer(window, wParam + 1, kIntervalMs, nullptr);
        return 0;
    }
    if (poster && message == WM_TIMER && wParam >= 1 && wParam <= kKinds) {
        poster->OnTimer(static_cast<Kind>(wParam - 1));
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace vanterra::ui
