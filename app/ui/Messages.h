#pragma once
// Window messages that the pages, their workers and our controls exchange.

#include <windows.h>

namespace vanterra::ui {

// Progress of a worker, delivered to the page: wParam is the position, or wParam and lParam
// the low and high end of the range (signed 32-bit each). Workers never send these: a
// ProgressPoster collects the values and hands the newest to the page on its own thread.
constexpr UINT WM_PROGRESS_POS = WM_USER + 1;
constexpr UINT WM_PROGRESS_RANGE = WM_USER + 2;

// Sent by a ResultTree to its parent when the user clicked an item's label: wParam holds the
// hit-test flags (always TVHT_ONITEMLABEL), lParam the HTREEITEM.
constexpr UINT WM_TREE_ITEM_CLICKED = WM_USER + 117;

}  // namespace vanterra::ui
