/*
 * Keeps a list's header tick and its row boxes in step, tested on a real page window. The fixture
 * wraps the page's list control, gives it two columns and calls Init, so a test starts with no
 * rows and a cleared header. Tests then change rows or click the header, and read back the header
 * image, the row images and the recompute counter. In the row state images 1 is a cleared box, 2 a
 * ticked one and 0 no box.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <string>

#include "app/ui/CCheckListCtrl.h"
#include "tests/ui/support/UiTestSupport.h"
#include "tests/ui/ui/LayerPage.h"

namespace vanterra::test {
namespace {

using ui::CCheckListCtrl;

class UiCheckList : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(page.Create());
        list.Attach(page.Control(IDC_LAYER_LIST));
        list.SetExtendedStyle(LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
        // Column 0 has to exist before Init, because the tick image sits on header item 0.
        list.InsertColumn(0, L"File(s) List", 80);
        list.InsertColumn(1, L"Size", 80);
        ASSERT_TRUE(list.Init());
    }

    void Fill(int rows) {
        for (int row = 0; row < rows; ++row) list.InsertItem(row, L"row " + std::to_wstring(row));
    }

    int HeaderImage() { return list.Header().ItemImage(0); }

    // A real mouse click on header item `index`.
    void ClickHeader(int index) {
        // The middle of the item keeps the click off the column divider, where a press would start
        // a resize.
        const RECT item = list.Header().ItemRect(index);
        SendClick(list.Header().Handle(), {(item.left + item.right) / 2, (item.top + item.bottom) / 2},
                  WM_LBUTTONDOWN, WM_LBUTTONUP);
    }

    int RowsWithImage(int image) {
        int count = 0;
        for (int row = 0; row < list.Count(); ++row) count += list.StateImage(row) == image;
        return count;
    }

    LayerPage page;
    CCheckListCtrl list;
};

TEST_F(UiCheckList, InitShowsTheClearedHeaderBoxOnce) {
    EXPECT_EQ(HeaderImage(), CCheckListCtrl::kHeaderCleared);
    EXPECT_TRUE(list.Header().ItemFormat(0) & HDF_IMAGE);
    // Ticked by hand, so an Init that set the header up again would show as cleared.
    list.Header().SetItemImage(0, CCheckListCtrl::kHeaderTicked);
    EXPECT_TRUE(list.Init());
    EXPECT_EQ(HeaderImage(), CCheckListCtrl::kHeaderTicked) << "a second Init does nothing";
}

TEST_F(UiCheckList, HeaderClickTicksEveryRowThenClearsEveryRow) {
    Fill(20);
    ClickHeader(0);
    EXPECT_EQ(HeaderImage(), CCheckListCtrl::kHeaderTicked);
    EXPECT_EQ(RowsWithImage(2), 20);
    ClickHeader(0);
    EXPECT_EQ(HeaderImage(), CCheckListCtrl::kHeaderCleared);
    EXPECT_EQ(RowsWithImage(1), 20);
}

TEST_F(UiCheckList, OneHeaderClickWorksTheHeaderOutOnce) {
    Fill(300);
    // The first click ticks 300 rows and the second clears them; a recompute for each changed row
    // would count 300, not 1.
    for (int click = 0; click < 2; ++click) {
        const int before = list.HeaderRecomputes();
        ClickHeader(0);
        EXPECT_EQ(list.HeaderRecomputes() - before, 1) << "click " << click;
    }
}

TEST_F(UiCheckList, OneRowFollowsIntoTheHeader) {
    Fill(5);
    ClickHeader(0);
    list.SetStateImage(3, 1);
    EXPECT_EQ(HeaderImage(), CCheckListCtrl::kHeaderCleared);
    list.SetStateImage(3, 2);
    EXPECT_EQ(HeaderImage(), CCheckListCtrl::kHeaderTicked);
}

TEST_F(UiCheckList, RowsWithoutABoxCountAsTicked) {
    Fill(3);
    list.SetStateImage(0, 2);
    // State image 0 takes the box away. The header looks for a cleared row (image 1), not for
    // image 2 everywhere.
    list.SetStateImage(1, 0);
    list.SetStateImage(2, 2);
    EXPECT_EQ(HeaderImage(), CCheckListCtrl::kHeaderTicked);
}

TEST_F(UiCheckList, ClicksOnOtherHeaderItemsChangeNothing) {
    Fill(4);
    const int before = list.HeaderRecomputes();
    ClickHeader(1);
    EXPECT_EQ(HeaderImage(), CCheckListCtrl::kHeaderCleared);
    EXPECT_EQ(RowsWithImage(1), 4);
    EXPECT_EQ(list.HeaderRecomputes(), before);
}

TEST_F(UiCheckList, SelectingRowsRecomputesWithoutChangingMarks) {
    Fill(4);
    list.SetStateImage(0, 2);
    list.SetStateImage(1, 2);
    list.SetStateImage(2, 2);
    list.Header().SetItemImage(0, CCheckListCtrl::kHeaderTicked);  // stale on purpose
    // Row 3 is still cleared, so the recompute set off by the selection must replace the stale
    // tick.
    list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_EQ(HeaderImage(), CCheckListCtrl::kHeaderCleared);
    EXPECT_EQ(RowsWithImage(2), 3);
    EXPECT_EQ(list.StateImage(3), 1);
}

// Inserting rows tells nobody: after a refill the header would still show ticked over
// cleared rows until the owner syncs it.
TEST_F(UiCheckList, SyncHeaderAfterARefill) {
    Fill(3);
    ClickHeader(0);
    ASSERT_EQ(HeaderImage(), CCheckListCtrl::kHeaderTicked);
    list.DeleteAllItems();
    Fill(2);
    list.SyncHeader();
    EXPECT_EQ(HeaderImage(), CCheckListCtrl::kHeaderCleared);

    list.DeleteAllItems();
    list.SyncHeader();
    EXPECT_EQ(HeaderImage(), CCheckListCtrl::kHeaderTicked) << "no cleared row: ticked";
}

TEST_F(UiCheckList, HeaderClickOnAnEmptyListOnlyFlipsTheHeader) {
    ClickHeader(0);
    EXPECT_EQ(HeaderImage(), CCheckListCtrl::kHeaderTicked);
    // Working the header out from no rows would give ticked both times, so the cleared result
    // comes from flipping its own image.
    ClickHeader(0);
    EXPECT_EQ(HeaderImage(), CCheckListCtrl::kHeaderCleared);
}

}  // namespace
}  // namespace vanterra::test
