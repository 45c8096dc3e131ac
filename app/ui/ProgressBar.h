#pragma once

#include "app/ui/Window.h"

namespace vanterra::ui {

// A progress bar with a signed 32-bit range.
class ProgressBar : public Window {
public:
    using Window::Window;

    void SetRange32(int low, int high) const;
    void SetPos(int position) const;
    int Pos() const;
    int High() const;
};

}  // namespace vanterra::ui
