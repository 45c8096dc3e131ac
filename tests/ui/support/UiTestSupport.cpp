/*
 * Works on the calling thread's message queue: the wait loop alternates naps of at most 20 ms with
 * a drain of the queue, while a click bypasses the queue and is over when the call returns.
 */
#include "tests/ui/support/UiTestSupport.h"

#include "app/ui/Dialog.h"

namespace vanterra::test {

void PumpPending() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // Posted again because the drain has removed it, and the outer message loop still
            // needs it to end.
            PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        ui::Dialog::RouteMessage(message);
    }
}

bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
    const ULONGLONG start = GetTickCount64();
    while (!done()) {
        const ULONGLONG spent = GetTickCount64() - start;
        if (spent >= timeoutMs) return done();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(timeoutMs - spent < 20 ? timeoutMs - spent : 20),
                                  QS_ALLINPUT);
        PumpPending();
    }
    return true;
}

void SendClick(HWND window, POINT client, UINT down, UINT up) {
    const LPARAM where = MAKELPARAM(client.x, client.y);
    const WPARAM keys = down == WM_RBUTTONDOWN ? MK_RBUTTON : MK_LBUTTON;
    SendMessageW(window, down, keys, where);
    SendMessageW(window, up, 0, where);
}

}  // namespace vanterra::test
