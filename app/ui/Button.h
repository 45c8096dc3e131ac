#pragma once

#include "app/ui/Window.h"

namespace vanterra::ui {

// A push button, check box or radio button of a dialog.
class Button : public Window {
public:
    using Window::Window;

    bool IsChecked() const;
    void SetCheck(bool checked) const;
};

}  // namespace vanterra::ui
