#pragma once

#include "app/ui/Window.h"

namespace vanterra::ui {

// A static control: a label, a picture or an icon.
class StaticText : public Window {
public:
    using Window::Window;

    // Shows `bitmap` (SS_BITMAP); the caller keeps it alive while it is shown.
    void SetBitmap(HBITMAP bitmap) const;
    void SetIcon(HICON icon) const;
};

}  // namespace vanterra::ui
