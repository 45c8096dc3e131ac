#pragma once

#include <windows.h>

namespace vanterra::ui {

// Subclassing a control by swapping its window procedure, for the controls that see many
// messages (the result tree, the check-box list).
//
// SetWindowSubclass keeps its chain in a window property, and under Wine every property
// lookup is a round trip to the wine server: each message to the control then cost about a
// tenth of a millisecond, and listing a folder of 20,000 files took half a minute. Here the
// chain is a map in the process.
//
// The handler gets every message first and passes what it does not keep on with
// CallPreviousProc. After WM_NCDESTROY (which the handler still sees) the window is
// forgotten. One subclass per window.
using SubclassHandler = LRESULT (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam, void* data);

bool InstallSubclass(HWND window, SubclassHandler handler, void* data);
// The handler is called no more; the window keeps working (its procedure is put back when no
// one has subclassed it since).
void RemoveSubclass(HWND window);
// The window procedure the control had before InstallSubclass.
LRESULT CallPreviousProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace vanterra::ui
