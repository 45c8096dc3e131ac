/*
 * Reads and sets a button's check state by message; an indeterminate state reads as unchecked.
 */
#include "app/ui/Button.h"

namespace vanterra::ui {

bool Button::IsChecked() const {
    return Send(BM_GETCHECK) == BST_CHECKED;
}

void Button::SetCheck(bool checked) const {
    Send(BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED);
}

}  // namespace vanterra::ui
