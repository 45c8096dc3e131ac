/*
 * Sets a spin control's limits and recognises its position notification; the cast works because
 * NMUPDOWN begins with its NMHDR.
 */
#include "app/ui/UpDown.h"

namespace vanterra::ui {

void UpDown::SetRange32(int low, int high) const {
    Send(UDM_SETRANGE32, static_cast<WPARAM>(low), static_cast<LPARAM>(high));
}

const NMUPDOWN* UpDown::AsDeltaPos(const NMHDR& header) {
    if (header.code != static_cast<UINT>(UDN_DELTAPOS)) return nullptr;
    return reinterpret_cast<const NMUPDOWN*>(&header);
}

}  // namespace vanterra::ui
