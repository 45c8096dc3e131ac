#pragma once

#include "app/ui/Window.h"

namespace vanterra::ui {

// An edit control; its text comes and goes through Window::Text and SetText.
class Edit : public Window {
public:
    using Window::Window;

    void SetReadOnly(bool readOnly) const;
    // Keeps the user from typing more than `characters` characters.
    void SetLimit(int characters) const;
};

}  // namespace vanterra::ui
