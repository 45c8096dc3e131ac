#pragma once

#include <windows.h>
#include <commctrl.h>

#include "app/ui/HeaderCtrl.h"

namespace vanterra::ui {

class CCheckListCtrl;

// The header of a CCheckListCtrl: column 0 shows a check box (image 1 cleared, 2 ticked) that
// ticks or clears every row when clicked.
class CCheckHeadCtrl : public HeaderCtrl {
public:
    using HeaderCtrl::HeaderCtrl;

    // HDN_ITEMCLICKW from this header, which `list` (the header's parent) passes on. Result 0.
    LRESULT OnItemClicked(const NMHEADERW& click, CCheckListCtrl& list) const;
};

}  // namespace vanterra::ui
