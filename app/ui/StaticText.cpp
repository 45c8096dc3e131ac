/*
 * Shows a picture by sending the control a message that carries the caller's handle.
 */
#include "app/ui/StaticText.h"

namespace vanterra::ui {

void StaticText::SetBitmap(HBITMAP bitmap) const {
    Send(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap));
}

void StaticText::SetIcon(HICON icon) const {
    Send(STM_SETICON, reinterpret_cast<WPARAM>(icon));
}

}  // namespace vanterra::ui
