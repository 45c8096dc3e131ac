#pragma once

#include <windows.h>

#include <string>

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

    void Show(int command) const { ShowWindow(m_hwnd, command); }
    bool IsVisible() const { return IsWindowVisible(m_hwnd) != FALSE; }
    void Enable(bool enabled) const { EnableWindow(m_hwnd, enabled ? TRUE : FALSE); }
    bool IsEnabled() const { return IsWindowEnabled(m_hwnd) != FALSE; }

    // Off while filling a list or tree with many rows (under Wine each visible insert repaints),
    // then on again, which repaints once.
    void SetRedraw(bool on) const {
        Send(WM_SETREDRAW, on ? TRUE : FALSE);
        if (on) InvalidateRect(m_hwnd, nullptr, TRUE);
    }
    void SetFont(HFONT font) const { Send(WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE); }
    void SetText(const std::wstring& text) const { SetWindowTextW(m_hwnd, text.c_str()); }
    std::wstring Text() const {
        const int length = GetWindowTextLengthW(m_hwnd);
        if (length <= 0) return {};
        std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
        const int got = GetWindowTextW(m_hwnd, text.data(), length + 1);
        text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        return text;
    }

protected:
    HWND m_hwnd = nullptr;
};

}  // namespace vanterra::ui
