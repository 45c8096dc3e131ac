#pragma once

#include <windows.h>

namespace vanterra::ui {

// A borrowed window handle with the few calls every wrapper shares. It owns nothing: the
// window lives as long as Windows or its owner object says.
class Window {
public:
    Window() = default;
    explicit Window(HWND handle) : m_hwnd(handle) {}

    HWND Handle() const { return m_hwnd; }
    void Attach(HWND handle) { m_hwnd = handle; }

    // A child control of this window by its id (null when there is none).
    HWND Item(int id) const { return GetDlgItem(m_hwnd, id); }
    LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
        return SendMessageW(m_hwnd, message, wParam, lParam);
    }

protected:
    HWND m_hwnd = nullptr;
};

}  // namespace vanterra::ui
