#pragma once

#include <windows.h>

#include <string>

#include "app/ui/Window.h"

namespace vanterra::ui {

// The one tooltip control of a page. Each tool is a control of the page, identified by its
// window (TTF_IDISHWND) and watched by the tooltip itself (TTF_SUBCLASS). The tooltip window is
// owned by the page and goes with it.
class ToolTip : public Window {
public:
    bool Create(HWND page);
    // Adds `control` with `text`, or changes the text of a control added before.
    bool Add(HWND control, const std::wstring& text);
    // The text shown for `control` ("" when it has none).
    std::wstring TextOf(HWND control) const;

private:
    HWND m_page = nullptr;
};

}  // namespace vanterra::ui
