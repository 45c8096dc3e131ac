#pragma once

#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/ui/ImageList.h"
#include "app/ui/ReflectedControl.h"
#include "engine/fs/ResultTreeSink.h"

namespace vanterra::ui {

// The result tree of the scan and raw pages, over a tree-view control of the page's template.
//
// - Every item carries a 64-bit entry key (kNoEntryKey for items that stand for no entry).
//   Placeholders (children not inserted yet) are marked as such, whatever their text.
// - Check boxes with three states drawn by our own state images. Checks are "smart": ticking
//   or clearing an item does the same to every inserted item below it, and each ancestor then
//   shows ticked, clear or partial after its children. A new item starts clear and changes no
//   ancestor. Space toggles the caret item, and a left click (or double-click) on an item's box
//   toggles that item, by the same rule: a partial box becomes ticked.
// - Items may have their own text colour (deleted entries are red).
// - Mouse: the left button selects the item under the pointer and, when the click hit exactly
//   the item's label, sends WM_TREE_ITEM_CLICKED to the parent; the right button only selects.
//   Neither click reaches the control itself, so a click never expands an item (a double-click
//   off the box and the keyboard still expand).
//
// It also serves the parsers as their ResultTreeSink. A worker's calls are queued and carried
// out on the tree's own thread, so the worker never waits for the window; the items it is
// handed are our own numbers, which ItemFromSink turns into tree items.
class ResultTree : public ReflectedControl, public ResultTreeSink {
public:
    // GetItemCheck results; any non-zero state counts as checked.
    static constexpr int kUnchecked = 0;
    static constexpr int kChecked = 1;
    static constexpr int kPartial = 2;
    static constexpr COLORREF kRed = RGB(255, 0, 0);

    ResultTree() = default;
    ~ResultTree() override;

    // Takes over the tree-view window `tree` (a child of one of our dialogs): check-box
    // pictures, mouse and key handling, notifications. Returns false when `tree` is no window.
    bool InitTree(HWND tree);
    // The normal image list (the shell's small system list); the caller keeps it alive.
    void SetImageList(HIMAGELIST list) const;

    // Inserts an item after the last child of `parent` (TVI_ROOT: the top level), with a clear
    // or ticked box; no other item's box changes, so a folder's children go in at a cost that
    // does not grow with their number.
    HTREEITEM InsertTreeItemText(const std::wstring& text, int image, int selectedImage, HTREEITEM parent,
                                 std::int64_t key = kNoEntryKey, bool ticked = false);
    // Inserts as described; lParam (with TVIF_PARAM) is the item's key. The item gets a clear
    // box unless the structure gives it a state image.
    HTREEITEM InsertTreeItem(const TVINSERTSTRUCTW& insert);
    // A placeholder child: no key, no box, marked as a placeholder.
    HTREEITEM InsertPlaceholder(HTREEITEM parent, const std::wstring& text, int image);
    bool IsPlaceholder(HTREEITEM item) const;

    bool DeleteTreeItem(HTREEITEM item);
    bool DeleteAllTreeItems();

    void SetTreeItemColor(HTREEITEM item, COLORREF color);
    // The item's own text colour, or CLR_DEFAULT.
    COLORREF GetTreeItemColor(HTREEITEM item) const;

    void SetItemCheck(HTREEITEM item, bool checked);
    int GetItemCheck(HTREEITEM item) const;
    // Items whose box is ticked.
    int CountTickedItems() const;

    // TVE_EXPAND, TVE_COLLAPSE or TVE_TOGGLE.
    bool ExpandTreeItem(HTREEITEM item, UINT code);
    std::wstring GetTreeItemText(HTREEITEM item) const;
    bool SetTreeItemText(HTREEITEM item, const std::wstring& text);

    std::int64_t GetItemKey(HTREEITEM item) const;
    void SetItemKey(HTREEITEM item, std::int64_t key) const;
    int GetItemImage(HTREEITEM item) const;

    HTREEITEM GetRootItem() const;
    HTREEITEM GetChildItem(HTREEITEM item) const;
    HTREEITEM GetNextSiblingItem(HTREEITEM item) const;
    HTREEITEM GetParentItem(HTREEITEM item) const;
    HTREEITEM GetCaretItem() const;
    bool ItemHasChildren(HTREEITEM item) const;
    HTREEITEM HitTest(POINT client, UINT* flags = nullptr) const;
    // The item's row (or, with `textOnly`, its label) in client coordinates; none when hidden.
    std::optional<RECT> ItemRect(HTREEITEM item, bool textOnly) const;
    int Count() const;

    // ResultTreeSink, callable from any thread.
    TreeItem InsertItem(TreeItem parent, std::u16string_view text, int image, std::int64_t entryKey,
                        bool red) override;
    void Expand(TreeItem item) override;
    void SetItemText(TreeItem item, std::u16string_view text) override;
    void DeleteAll() override;
    // The tree item that a sink call created (null when none, or not yet carried out).
    HTREEITEM ItemFromSink(TreeItem item) const;
    // Carries out the queued sink calls now (the tree's thread only).
    void FlushSink();

    bool OnReflectedNotify(const NMHDR& header, LRESULT& result) override;

private:
    enum class Box { None = 0, Clear = 1, Ticked = 2, Partial = 3 };
    struct SinkCall {
        enum class Kind { Insert, Expand, SetText, DeleteAll } kind;
        TreeItem item;
        TreeItem parent;
        std::wstring text;
        int image;
        std::int64_t key;
        bool red;
    };

    static LRESULT TreeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, void* self);
    // After the last child of `parent` (null: the top level), with the given box.
    HTREEITEM InsertLast(HTREEITEM parent, const std::wstring& text, int image, int selectedImage, std::int64_t key,
                         Box box);
    bool OnLeftButtonDown(POINT point);
    // Whether the double-click was on a box (and so handled here).
    bool OnLeftButtonDoubleClick(POINT point);
    bool OnRightButtonDown(POINT point);
    void SelectAsClicked(HTREEITEM item);
    // Ticks a clear or partial item, clears a ticked one; false for an item without a box.
    bool Toggle(HTREEITEM item);

    Box GetBox(HTREEITEM item) const;
    void SetBox(HTREEITEM item, Box box) const;
    void UpdateAncestors(HTREEITEM item);
    void Forget(HTREEITEM item);
    void ForgetSubtree(HTREEITEM item);
    void Enqueue(SinkCall call);
    void Carry(const SinkCall& call);
    bool OnTreeThread() const;

    ImageList m_stateImages;
    std::unordered_map<HTREEITEM, COLORREF> m_colors;
    std::unordered_set<HTREEITEM> m_placeholders;
    DWORD m_threadId = 0;

    mutable std::mutex m_sinkMutex;
    std::vector<SinkCall> m_sinkQueue;
    bool m_flushPosted = false;
    TreeItem m_lastSinkItem = kNoTreeItem;
    std::unordered_map<TreeItem, HTREEITEM> m_sinkItems;
};

}  // namespace vanterra::ui
