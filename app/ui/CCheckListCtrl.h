#pragma once

#include <windows.h>
#include <commctrl.h>

#include "app/ui/CCheckHeadCtrl.h"
#include "app/ui/ImageList.h"
#include "app/ui/ListView.h"

namespace vanterra::ui {

// A report list with check boxes (LVS_EX_CHECKBOXES, made by the page) whose column-0
// header carries a check box of its own: clicking it ticks or clears every row, and the
// header box shows ticked exactly when no row is cleared (rows without a box count as ticked).
//
// Use: Attach the list window, then Init once the window exists. After filling the rows, call
// SyncHeader: inserting rows sends no change notification, so the header box would go stale.
class CCheckListCtrl : public ListView {
public:
    static constexpr int kHeaderCleared = 1;
    static constexpr int kHeaderTicked = 2;
    // The header pictures: bitmap 162, three 16x16 images (0 unused, 1 cleared, 2 ticked).
    static constexpr UINT kHeaderBitmap = 162;

    CCheckListCtrl() = default;
    ~CCheckListCtrl() override;

    // The first call attaches the header, gives it its pictures and shows the cleared box;
    // later calls do nothing. Returns TRUE.
    BOOL Init();
    // Shows the header box as the rows' marks say.
    void SyncHeader();
    // Ticks or clears every row, then sets the header box once (not once per row).
    void SetAllRows(bool ticked);

    // LVN_ITEMCHANGED of this list. Result 0.
    LRESULT OnItemChanged(const NMLISTVIEW& change);

    CCheckHeadCtrl& Header() { return m_header; }
    // How often the header box was worked out from the rows (for the tests).
    int HeaderRecomputes() const { return m_headerRecomputes; }

    bool OnReflectedNotify(const NMHDR& header, LRESULT& result) override;

private:
    static LRESULT ListProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, void* self);
    void RecomputeHeader();

    BOOL m_bInitialized = FALSE;
    ImageList m_imageList;
    CCheckHeadCtrl m_header;
    bool m_bulkSet = false;
    bool m_changedDuringBulk = false;
    int m_headerRecomputes = 0;
};

}  // namespace vanterra::ui
