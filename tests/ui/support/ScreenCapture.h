#pragma once

#include <windows.h>

#include <string>

namespace vanterra::test {

// Copies what the screen shows over `window`'s rectangle into a 24-bit BMP file (PrintWindow
// would leave out the child controls under Wine). Returns whether the file was written.
bool CaptureWindow(HWND window, const std::wstring& path);

// Captures `window` as <name>.bmp into the folder named by VANTERRA_SCREENS, when that is
// set (the test runner sets it to the build's artifacts/screens); otherwise does nothing and
// returns true.
bool CaptureScreenshot(HWND window, const std::wstring& name);

}  // namespace vanterra::test
