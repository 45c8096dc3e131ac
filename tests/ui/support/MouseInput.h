#pragma once
// Clicks that come the way a user's do: the pointer is moved on the display and the button
// goes down and up through the system's input queue, so the window gets whatever the system
// makes of them (a double-click when two come quickly), nothing sent to it directly.

#include <windows.h>

#include <functional>
#include <vector>

#include "app/ui/ResultTree.h"

namespace vanterra::test {

// Left clicks (`clicks` of them, one after the other) at a client point of `window`, then this
// thread's messages pumped until the input has been handled. Fails (false, with a test
// failure) when another window covers the point.
bool MouseClick(HWND window, POINT client, int clicks = 1);

// Brings the item into view and clicks the middle of its box, aimed from the item's label
// rectangle and the widths of the tree's normal and state images. Fails (false, with a test
// failure) unless the tree's own hit test says that point is the item's state icon.
bool ClickTreeBox(const ui::ResultTree& tree, HTREEITEM item, int clicks = 1);

// A click (or `clicks` quick ones) on an item's box, and the GetItemCheck states that the
// watched items should show after it, in the order they are watched.
struct BoxClick {
    const char* what;
    HTREEITEM item;
    int clicks;
    std::vector<int> states;
};

// Clicks the boxes one step after the other and expects each step's states; `afterEach` adds
// a test's own checks after every step.
void ExpectBoxClicks(const ui::ResultTree& tree, const std::vector<HTREEITEM>& watched,
                     const std::vector<BoxClick>& steps, const std::function<void(const BoxClick&)>& afterEach = {});

}  // namespace vanterra::test
