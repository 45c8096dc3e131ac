#pragma once

#include <windows.h>
#include <commctrl.h>

#include "app/ui/Window.h"

namespace vanterra::ui {

// A header control (the column headings of a report list).
class HeaderCtrl : public Window {
public:
    using Window::Window;

    int Count() const;
    void SetImageList(HIMAGELIST list) const;
    // Image index of item `index` (-1 when it cannot be read).
    int ItemImage(int index) const;
    void SetItemImage(int index, int image) const;
    int ItemFormat(int index) const;
    void SetItemFormat(int index, int format) const;
    // Client rectangle of item `index`.
    RECT ItemRect(int index) const;
};

}  // namespace vanterra::ui
