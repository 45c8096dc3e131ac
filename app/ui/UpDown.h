#pragma once

#include <windows.h>
#include <commctrl.h>

#include "app/ui/Window.h"

namespace vanterra::ui {

// An up-down (spin) control. The page learns of a click through UDN_DELTAPOS; AsDeltaPos reads
// that notification.
class UpDown : public Window {
public:
    using Window::Window;

    void SetRange32(int low, int high) const;

    // The notification as an NMUPDOWN when it is UDN_DELTAPOS, else null.
    static const NMUPDOWN* AsDeltaPos(const NMHDR& header);
};

}  // namespace vanterra::ui
