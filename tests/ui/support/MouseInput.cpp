/*
 * Real mouse input is injected at a screen position and the thread's messages are pumped until it
 * has been consumed. Tree clicks build on this: the box position is worked out from the item's
 * label, confirmed by the tree's hit test, then clicked. The scripted runner repeats that for each
 * step and compares check states afterwards.
 */
#include "tests/ui/support/MouseInput.h"

#include <commctrl.h>

#include <gtest/gtest.h>

#include "tests/ui/support/UiTestSupport.h"

namespace vanterra::test {
namespace {

void SendButton(DWORD flags) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    EXPECT_EQ(SendInput(1, &input, sizeof(input)), 1u);
}

int ImageWidth(HWND tree, int which) {
    int width = 0;
    int height = 0;
    const HIMAGELIST images = TreeView_GetImageList(tree, which);
    // A tree without this image list counts as width 0, so the offset simply drops out of the box
    // position.
    return images && ImageList_GetIconSize(images, &width, &height) ? width : 0;
}

}  // namespace

bool MouseClick(HWND window, POINT client, int clicks) {
    POINT screen = client;
    ClientToScreen(window, &screen);
    // Injected input goes to whatever lies under the pointer, so the target is checked first; a
    // child window at that point counts as another window too.
    if (WindowFromPoint(screen) != window) {
        ADD_FAILURE() << "another window covers the point (" << screen.x << ", " << screen.y << ")";
        return false;
    }
    POINT before{};
    GetCursorPos(&before);
    if (!SetCursorPos(screen.x, screen.y)) {
        ADD_FAILURE() << "the pointer did not move";
        return false;
    }
    for (int i = 0; i < clicks; ++i) {
        SendButton(MOUSEEVENTF_LEFTDOWN);
        SendButton(MOUSEEVENTF_LEFTUP);
    }
    // Mouse input is taken after sent and posted messages: pump until none of it is waiting.
    const bool handled = PumpUntil([] { return (HIWORD(GetQueueStatus(QS_MOUSE)) & QS_MOUSE) == 0; });
    PumpPending();
    // Left here, the pointer would hover over whatever a later test shows at this point.
    SetCursorPos(before.x, before.y);
    EXPECT_TRUE(handled) << "the clicks were not taken from the queue";
    return handled;
}

bool ClickTreeBox(const ui::ResultTree& tree, HTREEITEM item, int clicks) {
    const HWND window = tree.Handle();
    // Scroll before asking for the rectangle, since scrolling moves the item.
    TreeView_EnsureVisible(window, item);
    UpdateWindow(window);
    const auto label = tree.ItemRect(item, true);
    if (!label) {
        ADD_FAILURE() << "the item is not shown";
        return false;
    }
    // Left of the label come the item's image and, before it, its box.
    const int stateWidth = ImageWidth(window, TVSIL_STATE);
    // With a label at left 60, top 20, bottom 36 and both image widths 16, x is 60 - 16 - 8 = 36
    // and y is 28.
    const POINT box{label->left - ImageWidth(window, TVSIL_NORMAL) - stateWidth / 2, (label->top + label->bottom) / 2};
    UINT flags = 0;
    const HTREEITEM hit = tree.HitTest(box, &flags);
    if (hit != item || !(flags & TVHT_ONITEMSTATEICON)) {
        ADD_FAILURE() << "(" << box.x << ", " << box.y << ") is not the item's box: hit flags " << flags;
        return false;
    }
    return MouseClick(window, box, clicks);
}

void ExpectBoxClicks(const ui::ResultTree& tree, const std::vector<HTREEITEM>& watched,
                     const std::vector<BoxClick>& steps, const std::function<void(const BoxClick&)>& afterEach) {
    for (const BoxClick& step : steps) {
        SCOPED_TRACE(step.what);
        // A failed ASSERT returns from this function, so later steps don't run on a tree in an
        // unexpected state.
        ASSERT_TRUE(ClickTreeBox(tree, step.item, step.clicks));
        // Equal sizes keep the states[i] lookup below in range.
        ASSERT_EQ(step.states.size(), watched.size());
        for (std::size_t i = 0; i < watched.size(); ++i)
            EXPECT_EQ(tree.GetItemCheck(watched[i]), step.states[i]) << tree.GetTreeItemText(watched[i]);
        if (afterEach) afterEach(step);
    }
}

}  // namespace vanterra::test
