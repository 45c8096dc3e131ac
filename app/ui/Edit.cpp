/*
 * Sets an edit control's read-only state and typing limit, one message each.
 */
#include "app/ui/Edit.h"

namespace vanterra::ui {

void Edit::SetReadOnly(bool readOnly) const {
    Send(EM_SETREADONLY, readOnly ? TRUE : FALSE);
}

void Edit::SetLimit(int characters) const {
    Send(EM_SETLIMITTEXT, static_cast<WPARAM>(characters));
}

}  // namespace vanterra::ui
