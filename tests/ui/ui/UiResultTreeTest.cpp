/*
 * Drives the result tree through mouse, keyboard, direct calls and a worker thread, and checks
 * what the tree and its page report. The fixture puts the tree on a visible page and offers
 * helpers that find points on an item. Ticking an item passes down to its descendants and then up,
 * where a parent with mixed children becomes partial. Further tests cover item keys, placeholders,
 * red text and the sink, whose calls from a worker are carried out later on the page's thread.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/ui/ResultTree.h"
#include "tests/ui/support/MouseInput.h"
#include "tests/ui/support/UiTestSupport.h"
#include "tests/ui/ui/LayerPage.h"

namespace vanterra::test {
namespace {

using ui::ResultTree;

class UiResultTree : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(page.Create());
        // The tree takes over a control of the page, so the page has to be created first. Showing
        // it afterwards lets the mouse and pixel tests work on a visible window.
        ASSERT_TRUE(tree.InitTree(page.Control(IDC_LAYER_TREE)));
        ShowInFront(page.Handle());
    }

    HTREEITEM Add(const std::wstring& text, HTREEITEM parent = TVI_ROOT, std::int64_t key = kNoEntryKey) {
        return tree.InsertTreeItemText(text, 0, 0, parent, key);
    }

    struct Family {
        HTREEITEM root, a, b, b1, b2;
    };
    // ROOT { a, b { b1, b2 } }
    Family AddFamily() {
        Family f{};
        f.root = Add(L"ROOT");
        f.a = Add(L"a", f.root);
        f.b = Add(L"b", f.root);
        f.b1 = Add(L"b1", f.b);
        f.b2 = Add(L"b2", f.b);
        return f;
    }

    // Gives the middle of the text, in the tree's client coordinates. If there is no rectangle,
    // the expectation fails and 0, 0 comes back, so the optional is not read while empty.
    POINT LabelCentre(HTREEITEM item) const {
        const auto rect = tree.ItemRect(item, true);
        EXPECT_TRUE(rect.has_value());
        return rect ? POINT{(rect->left + rect->right) / 2, (rect->top + rect->bottom) / 2} : POINT{};
    }

    // The first point left of the label on the item's row whose hit-test flags are exactly `flags`.
    std::optional<POINT> PointWithFlags(HTREEITEM item, UINT flags) const {
        const POINT label = LabelCentre(item);
        // Walks right one pixel at a time and stops before the label's centre. The comparison is
        // for equality, so a point that reports further flags is passed over.
        for (LONG x = 0; x < label.x; ++x) {
            UINT hit = 0;
            if (tree.HitTest({x, label.y}, &hit) == item && hit == flags) return POINT{x, label.y};
        }
        return std::nullopt;
    }

    bool Expanded(HTREEITEM item) const {
        // The call may return other state bits too, so the result is masked.
        return (TreeView_GetItemState(tree.Handle(), item, TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
    }

    LayerPage page;
    ResultTree tree;
};

TEST_F(UiResultTree, LabelClickTellsTheParentAndOnlySelects) {
    const HTREEITEM root = Add(L"ROOT");
    const HTREEITEM child = Add(L"folder", root);
    // The inner item makes the folder expandable; without it the check that it stays closed would
    // prove nothing.
    Add(L"inner", child);
    tree.ExpandTreeItem(root, TVE_EXPAND);
    UpdateWindow(tree.Handle());

    SendClick(tree.Handle(), LabelCentre(child), WM_LBUTTONDOWN, WM_LBUTTONUP);

    ASSERT_EQ(page.treeClicks.size(), 1u);
    EXPECT_EQ(page.treeClicks[0].flags, static_cast<WPARAM>(TVHT_ONITEMLABEL));
    EXPECT_EQ(page.treeClicks[0].item, child);
    EXPECT_EQ(tree.GetCaretItem(), child);
    EXPECT_EQ(GetFocus(), tree.Handle());
    EXPECT_FALSE(Expanded(child)) << "a label click does not expand";
    EXPECT_EQ(tree.GetItemCheck(child), ResultTree::kUnchecked);
}

TEST_F(UiResultTree, ClickOnTheButtonChangesNothing) {
    const HTREEITEM root = Add(L"ROOT");
    const HTREEITEM folder = Add(L"folder", root);
    Add(L"inner", folder);
    tree.ExpandTreeItem(root, TVE_EXPAND);
    UpdateWindow(tree.Handle());

    // The spot is found by hit testing instead of a fixed offset, so indent and icon sizes do not
    // matter.
    const auto button = PointWithFlags(folder, TVHT_ONITEMBUTTON);
    ASSERT_TRUE(button.has_value());
    ASSERT_TRUE(MouseClick(tree.Handle(), *button));
    // The folder has a child and still stays closed, so the control's usual expanding on a button
    // click is held back.
    EXPECT_FALSE(Expanded(folder));
    EXPECT_EQ(tree.GetItemCheck(folder), ResultTree::kUnchecked);
    EXPECT_TRUE(page.treeClicks.empty());
}

// ROOT { a, b { b1, b2 } }: each step clicks one item's box with the mouse (twice, quickly,
// where it says so); the states of all five follow the smart rule, and no box click selects
// anything but its item, lists, expands or reaches the page as a double-click.
TEST_F(UiResultTree, MouseOnABoxTicksAndClearsByTheSmartRule) {
    const auto [root, a, b, b1, b2] = AddFamily();
    // Both parents are opened first, because a box can only be clicked on a row that is displayed.
    tree.ExpandTreeItem(root, TVE_EXPAND);
    tree.ExpandTreeItem(b, TVE_EXPAND);
    constexpr int C = ResultTree::kUnchecked, T = ResultTree::kChecked, P = ResultTree::kPartial;

    // Each step starts from the states the last one left, so their order matters. Clearing b, for
    // example, clears b1 and b2, while a stays ticked and root turns partial. The next click on
    // that partial root ticks all five. In the double-click step b is cleared and then ticked
    // again, which brings root back from partial to ticked.
    ExpectBoxClicks(tree, {root, a, b, b1, b2},
                    {
                        {"tick b1", b1, 1, {P, C, P, T, C}},
                        {"tick b2", b2, 1, {P, C, T, T, T}},
                        {"tick a", a, 1, {T, T, T, T, T}},
                        {"clear b", b, 1, {P, T, C, C, C}},
                        {"partial root becomes ticked", root, 1, {T, T, T, T, T}},
                        {"a double-click on b clears and ticks it again", b, 2, {T, T, T, T, T}},
                        {"clear root", root, 1, {C, C, C, C, C}},
                    },
                    [&](const BoxClick& step) {
                        // Runs after each step: the clicked item holds the caret, and both parents
                        // are still open.
                        EXPECT_EQ(tree.GetCaretItem(), step.item);
                        EXPECT_TRUE(Expanded(root) && Expanded(b));
                        EXPECT_TRUE(page.treeClicks.empty());
                        for (const UINT code : page.notifyCodes) EXPECT_NE(code, static_cast<UINT>(NM_DBLCLK));
                        // Emptied so that the next step is judged by its own notifications only.
                        page.notifyCodes.clear();
                    });
}

TEST_F(UiResultTree, RightButtonOnlySelects) {
    const HTREEITEM root = Add(L"ROOT");
    const HTREEITEM folder = Add(L"folder", root);
    Add(L"inner", folder);
    tree.ExpandTreeItem(root, TVE_EXPAND);
    UpdateWindow(tree.Handle());
    // Setting up the tree may already have sent notifications, so the record starts afresh just
    // before the click.
    page.notifyCodes.clear();

    SendClick(tree.Handle(), LabelCentre(folder), WM_RBUTTONDOWN, WM_RBUTTONUP);

    EXPECT_EQ(tree.GetCaretItem(), folder);
    EXPECT_TRUE(page.treeClicks.empty());
    EXPECT_FALSE(Expanded(folder));
    EXPECT_EQ(tree.GetItemCheck(folder), ResultTree::kUnchecked);
    for (const UINT code : page.notifyCodes) EXPECT_NE(code, static_cast<UINT>(NM_RCLICK));
}

TEST_F(UiResultTree, RightButtonOnAnEmptyTreeDoesNothing) {
    // With no items the point hits nothing, so there is nothing to select.
    SendClick(tree.Handle(), {10, 10}, WM_RBUTTONDOWN, WM_RBUTTONUP);
    EXPECT_EQ(tree.GetCaretItem(), nullptr);
}

// ROOT { a, b { b1, b2 }, placeholder under a }: each step ticks or clears one item; the
// expected states of all five follow.
TEST_F(UiResultTree, SmartChecksGoDownAndUpWithThreeStates) {
    const auto [root, a, b, b1, b2] = AddFamily();
    // The placeholder sits under a so that the steps show it does not count: a becomes fully
    // ticked although this child never does.
    const HTREEITEM dummy = tree.InsertPlaceholder(a, L"..DUMY..", 1);
    constexpr int C = ResultTree::kUnchecked, T = ResultTree::kChecked, P = ResultTree::kPartial;

    struct Step {
        const char* what;
        HTREEITEM item;
        bool tick;
        int root, a, b, b1, b2;
        // Counts ticked items only, not partial ones. After b1 it is 1 although b and root are
        // partial; after b2 it is 3, for b, b1 and b2.
        int ticked;
    };
    const Step steps[] = {
        {"tick b1", b1, true, P, C, P, T, C, 1},
        {"tick b2", b2, true, P, C, T, T, T, 3},
        {"tick a", a, true, T, T, T, T, T, 5},
        {"clear b", b, false, P, T, C, C, C, 1},
        {"tick root", root, true, T, T, T, T, T, 5},
        {"clear root", root, false, C, C, C, C, C, 0},
    };
    for (const Step& step : steps) {
        // Sets the wanted state instead of toggling, unlike a click on the box.
        tree.SetItemCheck(step.item, step.tick);
        EXPECT_EQ(tree.GetItemCheck(root), step.root) << step.what;
        EXPECT_EQ(tree.GetItemCheck(a), step.a) << step.what;
        EXPECT_EQ(tree.GetItemCheck(b), step.b) << step.what;
        EXPECT_EQ(tree.GetItemCheck(b1), step.b1) << step.what;
        EXPECT_EQ(tree.GetItemCheck(b2), step.b2) << step.what;
        EXPECT_EQ(tree.GetItemCheck(dummy), C) << step.what << ": a placeholder has no box";
        EXPECT_EQ(tree.CountTickedItems(), step.ticked) << step.what;
    }
}

TEST_F(UiResultTree, SpaceTogglesTheCaretItemByTheSameRule) {
    const HTREEITEM root = Add(L"ROOT");
    const HTREEITEM a = Add(L"a", root);
    const HTREEITEM b = Add(L"b", root);
    const HTREEITEM b1 = Add(L"b1", b);
    tree.ExpandTreeItem(root, TVE_EXPAND);
    // Space acts on the caret item. b stays collapsed, so its child has to follow without being
    // displayed.
    TreeView_SelectItem(tree.Handle(), b);

    SendMessageW(tree.Handle(), WM_KEYDOWN, VK_SPACE, 0);
    // A real key press brings a WM_CHAR after the WM_KEYDOWN. If both toggled the box, b would end
    // up cleared again.
    SendMessageW(tree.Handle(), WM_CHAR, L' ', 0);
    EXPECT_EQ(tree.GetItemCheck(b), ResultTree::kChecked);
    EXPECT_EQ(tree.GetItemCheck(b1), ResultTree::kChecked);
    EXPECT_EQ(tree.GetItemCheck(root), ResultTree::kPartial);
    EXPECT_EQ(tree.GetItemCheck(a), ResultTree::kUnchecked);

    SendMessageW(tree.Handle(), WM_KEYDOWN, VK_SPACE, 0);
    EXPECT_EQ(tree.GetItemCheck(b), ResultTree::kUnchecked);
    EXPECT_EQ(tree.GetItemCheck(b1), ResultTree::kUnchecked);
    EXPECT_EQ(tree.GetItemCheck(root), ResultTree::kUnchecked);

    // A partial item becomes ticked.
    tree.SetItemCheck(b1, true);
    TreeView_SelectItem(tree.Handle(), root);
    SendMessageW(tree.Handle(), WM_KEYDOWN, VK_SPACE, 0);
    // Ticking b1 alone ticks its parent b and leaves root partial because of a. Space on root then
    // ticks root, a, b and b1.
    EXPECT_EQ(tree.CountTickedItems(), 4);
}

TEST_F(UiResultTree, KeysAreSixtyFourBitAndPlaceholdersAreMarkedNotNamed) {
    // Needs more than 32 bits: cut down to 32 it would read back as 0x56789ABC.
    constexpr std::int64_t big = 0x123456789ABCLL;
    const HTREEITEM root = Add(L"ROOT");
    // A real entry with the same text as the placeholder, so telling them apart by name would
    // fail.
    const HTREEITEM named = Add(L"..DUMY..", root, big);
    const HTREEITEM placeholder = tree.InsertPlaceholder(root, L"..DUMY..", 1);
    EXPECT_EQ(tree.GetItemKey(named), big);
    EXPECT_EQ(tree.GetItemKey(root), kNoEntryKey);
    EXPECT_FALSE(tree.IsPlaceholder(named));
    EXPECT_TRUE(tree.IsPlaceholder(placeholder));
    EXPECT_EQ(tree.GetTreeItemText(named), L"..DUMY..");

    tree.DeleteTreeItem(placeholder);
    // The handle is used here only as a value to look up. The mark must go with the item, because
    // the control may give the same handle to a later one.
    EXPECT_FALSE(tree.IsPlaceholder(placeholder));
    EXPECT_EQ(tree.GetChildItem(root), named);
    EXPECT_EQ(tree.GetNextSiblingItem(named), nullptr);
    tree.DeleteAllTreeItems();
    EXPECT_EQ(tree.Count(), 0);
}

// Counts pure-red pixels inside `rect` of `window` as the screen shows it.
int RedPixels(HWND window, const RECT& rect) {
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    // A negative height stores the top row first.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    // At 32 bits a pixel the rows have no padding, so one loop over width * height covers the
    // whole image.
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    const HDC windowDc = GetDC(window);
    const HDC memory = CreateCompatibleDC(windowDc);
    // The pixel memory belongs to the bitmap, so bits may be read only until the bitmap is
    // deleted.
    const HBITMAP bitmap = CreateDIBSection(windowDc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    const HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, windowDc, rect.left, rect.top, SRCCOPY);
    // GDI may hold drawing calls back in a batch; the copy has to be finished before the memory is
    // read directly.
    GdiFlush();
    int red = 0;
    const auto* pixels = static_cast<const std::uint32_t*>(bits);
    for (int i = 0; i < width * height; ++i) {
        const std::uint32_t p = pixels[i];
        // The bytes of a pixel are 0x00RRGGBB, so 0x00FF0000 gives r = 255, g = 0 and b = 0.
        const unsigned r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        // The limits leave room for smoothed text edges: 200, 60, 60 counts as red, but 255, 96,
        // 96 does not.
        if (r > 180 && g < 80 && b < 80) ++red;
    }
    // A bitmap cannot be deleted properly while it is selected into a device context, so the old
    // one goes back first.
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(window, windowDc);
    return red;
}

TEST_F(UiResultTree, OnlyTheRedItemHasRedPixels) {
    const HTREEITEM root = Add(L"ROOT");
    const HTREEITEM alive = Add(L"Alive entry", root);
    const HTREEITEM deleted = Add(L"Deleted entry", root);
    tree.SetTreeItemColor(deleted, ResultTree::kRed);
    tree.ExpandTreeItem(root, TVE_EXPAND);
    // A selected item can be painted in highlight colours, which would hide its own, so the
    // selection is removed.
    TreeView_SelectItem(tree.Handle(), nullptr);
    // Forces the painting now, because the pixels are read from the window and not from the tree's
    // data.
    RedrawWindow(tree.Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    PumpPending();

    EXPECT_GT(RedPixels(tree.Handle(), *tree.ItemRect(deleted, true)), 5);
    EXPECT_EQ(RedPixels(tree.Handle(), *tree.ItemRect(alive, true)), 0);
    EXPECT_EQ(RedPixels(tree.Handle(), *tree.ItemRect(root, true)), 0);
    // An item that was given no colour reports CLR_DEFAULT.
    EXPECT_EQ(tree.GetTreeItemColor(alive), CLR_DEFAULT);
}

// A worker fills the tree through the engine's sink; nothing appears until the page's thread
// runs its messages, and the worker never waits for it.
TEST_F(UiResultTree, SinkCallsFromAWorkerAreCarriedOutOnThePagesThread) {
    ResultTreeSink& sink = tree;
    TreeItem rootItem = kNoTreeItem;
    TreeItem redItem = kNoTreeItem;
    // The worker writes rootItem and redItem, and the test reads them only after the join, so they
    // need no lock.
    std::thread worker([&] {
        // The returned value can serve as a parent straight away, before the control holds any
        // item for it.
        rootItem = sink.InsertItem(kNoTreeItem, u"ROOT", 3, kNoEntryKey, false);
        // Names repeat after 26 files: 0 and 26 are both "filea". Items with equal text must stay
        // separate for the count to come out right.
        for (int i = 0; i < 50; ++i) sink.InsertItem(rootItem, u"file" + std::u16string(1, u'a' + i % 26), 4, i, false);
        redItem = sink.InsertItem(rootItem, u"gone", 4, 0x7000000000LL, true);
        sink.Expand(rootItem);
    });
    worker.join();
    EXPECT_EQ(tree.Count(), 0);

    // 52 is the root, the 50 files and the red item.
    ASSERT_TRUE(PumpUntil([&] { return tree.Count() == 52; }));
    // Sink values are not tree handles; they can be turned into handles once the page's thread has
    // made the items.
    const HTREEITEM root = tree.ItemFromSink(rootItem);
    const HTREEITEM red = tree.ItemFromSink(redItem);
    ASSERT_NE(root, nullptr);
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(tree.GetTreeItemText(root), L"ROOT");
    EXPECT_EQ(tree.GetItemImage(root), 3);
    EXPECT_EQ(tree.GetItemKey(red), 0x7000000000LL);
    EXPECT_EQ(tree.GetTreeItemColor(red), ResultTree::kRed);
    EXPECT_EQ(tree.GetParentItem(red), root);
    EXPECT_TRUE(Expanded(root));

    // On the page's own thread the calls take effect at once; DeleteAll empties the tree.
    sink.DeleteAll();
    EXPECT_EQ(tree.Count(), 0);
    // A value from before DeleteAll must give null, not a handle to an item that is gone.
    EXPECT_EQ(tree.ItemFromSink(rootItem), nullptr);
    const TreeItem again = sink.InsertItem(kNoTreeItem, u"ROOT", 3, kNoEntryKey, false);
    // Checked without pumping, so the insert has to be complete when the call returns.
    EXPECT_NE(tree.ItemFromSink(again), nullptr);
}

}  // namespace
}  // namespace vanterra::test
