/*
 * Sets and reads the position and range of a progress bar by sending it the control's own
 * messages.
 */
#include "app/ui/ProgressBar.h"

#include <commctrl.h>

namespace vanterra::ui {

void ProgressBar::SetRange32(int low, int high) const {
    Send(PBM_SETRANGE32, static_cast<WPARAM>(low), static_cast<LPARAM>(high));
}

void ProgressBar::SetPos(int position) const {
    Send(PBM_SETPOS, static_cast<WPARAM>(position));
}

int ProgressBar::Pos() const {
    return static_cast<int>(Send(PBM_GETPOS));
}

int ProgressBar::High() const {
    // With FALSE the control returns the high limit; TRUE would give the low one.
    return static_cast<int>(Send(PBM_GETRANGE, FALSE));
}

}  // namespace vanterra::ui
