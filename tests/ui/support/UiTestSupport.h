#pragma once

#include <windows.h>

#include <functional>

namespace vanterra::test {

// Pumps this thread's messages (through our dialogs' handling) until `done` holds or
// `timeoutMs` has passed; returns whether it holds.
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 10000);
// Pumps whatever is waiting now, without waiting for more.
void PumpPending();

// A client point's click as the window gets it from the mouse.
void SendClick(HWND window, POINT client, UINT down, UINT up);

}  // namespace vanterra::test
