#include "tests/ui/support/ScreenCapture.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace vanterra::test {

bool CaptureWindow(HWND window, const std::wstring& path) {
    RECT area{};
    if (!GetWindowRect(window, &area)) return false;
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    if (width <= 0 || height <= 0) return false;
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
    // The repaint goes into the window's off-screen surface first. Wine copies that surface to
    // the display when the thread next waits for messages (while painting only now and then),
    // so right after the redraw the screen still lacks what was painted last: the bottom-most
    // child, the Next button of every page. A wait that returns at once copies it over.
    GdiFlush();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_ALLINPUT);

    BITMAPINFOHEADER header{};
    header.biSize = sizeof(header);
    header.biWidth = width;
    header.biHeight = height;  // bottom-up, as a BMP file stores it
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    const DWORD rowSize = (static_cast<DWORD>(width) * 3 + 3) & ~3u;
    header.biSizeImage = rowSize * static_cast<DWORD>(height);

    void* bits = nullptr;
    const HDC screen = GetDC(nullptr);
    const HDC memory = CreateCompatibleDC(screen);
    const HBITMAP bitmap =
        CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
    const HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY);
    GdiFlush();

    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;  // "BM"
    file.bfOffBits = sizeof(file) + sizeof(header);
    file.bfSize = file.bfOffBits + header.biSizeImage;
    bool written = false;
    if (FILE* out = _wfopen(path.c_str(), L"wb")) {
        written = fwrite(&file, sizeof(file), 1, out) == 1 && fwrite(&header, sizeof(header), 1, out) == 1 &&
                  fwrite(bits, header.biSizeImage, 1, out) == 1;
        written = fclose(out) == 0 && written;
    }
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return written;
}

bool CaptureScreenshot(HWND window, const std::wstring& name) {
    wchar_t folder[MAX_PATH] = {};
    const DWORD length = GetEnvironmentVariableW(L"VANTERRA_SCREENS", folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return true;
    CreateDirectoryW(folder, nullptr);
    return CaptureWindow(window, std::wstring(folder) + L"\\" + name + L".bmp");
}

}  // namespace vanterra::test
