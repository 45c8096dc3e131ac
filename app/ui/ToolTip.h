#pragma once

#include <windows.h>

#include <string>

#include "app/ui/ReflectedControl.h"

namespace vanterra::ui {

// The one tooltip control of a page. Each tool is a control of the page, identified by its
// window (TTF_IDISHWND) and watched by the tooltip itself (TTF_SUBCLASS). The tooltip window is
// owned by the page and goes with it.
class ToolTip : public ReflectedControl {
public:
    bool Create(HWND page);
    // Adds `control` with `text`, or changes the text of a control added before.
    bool Add(HWND control, const std::wstring& text);
    // Adds `control` with its own text as the tip, whatever it holds when the pointer rests on
    // it: a status line shows the whole of a text too long for it. A static control needs
    // SS_NOTIFY for the pointer to reach it.
    bool AddShowingItsText(HWND control);
    // The text shown for `control` ("" when it has none).
    std::wstring TextOf(HWND control) const;

    // The tooltip asks for a text-showing tool's text as it shows.
    bool OnReflectedNotify(const NMHDR& header, LRESULT& result) override;

private:
    // The widest tip before it wraps, in pixels.
    static constexpr int kMaxTipWidth = 640;

    HWND m_page = nullptr;
    // The text handed to the tooltip last; it reads it after the notification returns.
    std::wstring m_shownText;
};

}  // namespace vanterra::ui
