/*
 * Flips the header's image on a click in column 0 and gives every row the new state.
 */
#include "app/ui/CCheckHeadCtrl.h"

#include "app/ui/CCheckListCtrl.h"

namespace vanterra::ui {

LRESULT CCheckHeadCtrl::OnItemClicked(const NMHEADERW& click, CCheckListCtrl& list) const {
    if (click.iItem != 0) return 0;
    const int image = ItemImage(0) == CCheckListCtrl::kHeaderTicked ? CCheckListCtrl::kHeaderCleared
                                                                     : CCheckListCtrl::kHeaderTicked;
    // Set before the rows, because SetAllRows may recompute this image.
    SetItemImage(0, image);
    list.SetAllRows(image == CCheckListCtrl::kHeaderTicked);
    return 0;
}

}  // namespace vanterra::ui
