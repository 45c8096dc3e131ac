#pragma once

#include <string>

#include "app/ui/Window.h"

namespace vanterra::ui {

// A drop-down list. Indices are those of the list; -1 is "no item".
class ComboBox : public Window {
public:
    using Window::Window;

    int AddString(const std::wstring& text) const;
    void ResetContent() const;
    int Count() const;
    int CurSel() const;
    void SetCurSel(int index) const;
    std::wstring ItemText(int index) const;
};

}  // namespace vanterra::ui
