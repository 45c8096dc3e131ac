/*
 * Runs a tree view with four-state check boxes, coloured items and inserts made from a worker
 * thread. The subclass procedure takes over mouse clicks and the space key, and turns a hit on a
 * box into a tick that spreads to descendants and ancestors. Sink calls from another thread are
 * queued under a mutex and carried out in order on the tree's thread, which a posted message
 * wakes. Colours and placeholder marks are kept here by item handle, so they must be forgotten
 * when an item is deleted.
 */
#include "app/ui/ResultTree.h"

#include <cstring>

#include "app/ui/Messages.h"
#include "app/ui/WindowSubclass.h"
#include "engine/base/Utf16.h"

namespace vanterra::ui {
namespace {

// Posted to the tree itself: carry out the sink calls queued by a worker.
constexpr UINT kFlushSink = WM_APP + 0x3A1;
constexpr int kBoxSize = 16;
constexpr COLORREF kTransparent = RGB(255, 0, 255);

static_assert(sizeof(LPARAM) >= sizeof(std::int64_t), "item keys live in the item's LPARAM");

// Draws one check-box picture (0 none, 1 clear, 2 ticked, 3 partial) at `left` into `dc`.
void DrawBox(HDC dc, int left, int box) {
    if (box == 0) return;
    // A 12 x 12 frame with a margin of two pixels in its 16-pixel cell. For the picture starting
    // at 32 it spans 34 to 46.
    const RECT frame{left + 2, 2, left + 14, 14};
    const HBRUSH border = CreateSolidBrush(RGB(64, 64, 64));
    const HBRUSH fill = CreateSolidBrush(RGB(255, 255, 255));
    // The whole frame is filled with the border colour, then all but its outer pixel with white,
    // which leaves a one-pixel outline.
    FillRect(dc, &frame, border);
    const RECT inside{frame.left + 1, frame.top + 1, frame.right - 1, frame.bottom - 1};
    FillRect(dc, &inside, fill);
    DeleteObject(border);
    DeleteObject(fill);
    if (box == 2) {
        const HPEN pen = CreatePen(PS_SOLID, 2, RGB(0, 0, 0));
        const HGDIOBJ old = SelectObject(dc, pen);
        MoveToEx(dc, left + 4, 8, nullptr);
        LineTo(dc, left + 7, 11);
        LineTo(dc, left + 12, 5);
        // A pen cannot be deleted while it is selected into a device context, so the old one goes
        // back first.
        SelectObject(dc, old);
        DeleteObject(pen);
    } else if (box == 3) {
        const HBRUSH mark = CreateSolidBrush(RGB(0, 0, 0));
        const RECT square{left + 5, 5, left + 11, 11};
        FillRect(dc, &square, mark);
        DeleteObject(mark);
    }
}

// The four state pictures, drawn here so that no theme or resource is needed.
bool MakeStateImages(ImageList& images) {
    // The mask is needed for ImageList_AddMasked below, which records there which pixels are
    // transparent.
    if (!images.Create(kBoxSize, kBoxSize, ILC_COLOR24 | ILC_MASK, 4, 0)) return false;
    const HDC screen = GetDC(nullptr);
    const HDC dc = CreateCompatibleDC(screen);
    // Made compatible with the screen, not with `dc`: a new memory context holds a monochrome
    // bitmap, and a strip compatible with that would have no colours.
    const HBITMAP strip = CreateCompatibleBitmap(screen, kBoxSize * 4, kBoxSize);
    ReleaseDC(nullptr, screen);
    const HGDIOBJ old = SelectObject(dc, strip);
    const HBRUSH background = CreateSolidBrush(kTransparent);
    const RECT all{0, 0, kBoxSize * 4, kBoxSize};
    FillRect(dc, &all, background);
    DeleteObject(background);
    // The cell order fixes the meaning of the state index: the picture in cell n is shown for
    // state image n. Cell 0 stays empty, since DrawBox draws nothing for it.
    for (int box = 0; box < 4; ++box) DrawBox(dc, box * kBoxSize, box);
    // The strip has to leave the context before the image list may read it.
    SelectObject(dc, old);
    DeleteDC(dc);
    // Cuts the 64-pixel strip into four images and makes the magenta background transparent.
    const bool added = ImageList_AddMasked(images.Handle(), strip, kTransparent) >= 0;
    DeleteObject(strip);
    return added;
}

}  // namespace

ResultTree::~ResultTree() {
    if (m_hwnd && IsWindow(m_hwnd)) {
        // The subclass carries a pointer to this object and the tree borrows the state images,
        // which are destroyed with it. A tree that lives on must let go of both.
        RemoveSubclass(m_hwnd);
        TreeView_SetImageList(m_hwnd, nullptr, TVSIL_STATE);
    }
}

bool ResultTree::InitTree(HWND tree) {
    if (!IsWindow(tree)) return false;
    Bind(tree);
    // Kept so that OnTreeThread can tell direct calls from those that have to be queued.
    m_threadId = GetWindowThreadProcessId(tree, nullptr);
    // The pictures are made once and used again if InitTree is called for another tree.
    if (!m_stateImages.Handle()) MakeStateImages(m_stateImages);
    TreeView_SetImageList(tree, m_stateImages.Handle(), TVSIL_STATE);
    InstallSubclass(tree, TreeProc, this);
    return true;
}

void ResultTree::SetImageList(HIMAGELIST list) const {
    TreeView_SetImageList(m_hwnd, list, TVSIL_NORMAL);
}

HTREEITEM ResultTree::InsertTreeItemText(const std::wstring& text, int image, int selectedImage, HTREEITEM parent,
                                         std::int64_t key, bool ticked) {
    return InsertLast(parent, text, image, selectedImage, key, ticked ? Box::Ticked : Box::Clear);
}

HTREEITEM ResultTree::InsertLast(HTREEITEM parent, const std::wstring& text, int image, int selectedImage,
                                 std::int64_t key, Box box) {
    TVINSERTSTRUCTW insert{};
    insert.hParent = parent ? parent : TVI_ROOT;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM | TVIF_STATE;
    insert.item.pszText = const_cast<wchar_t*>(text.c_str());
    insert.item.iImage = image;
    insert.item.iSelectedImage = selectedImage;
    insert.item.lParam = static_cast<LPARAM>(key);
    insert.item.stateMask = TVIS_STATEIMAGEMASK;
    // The state image index is stored in bits 12 to 15 of the item state, so picture 2 becomes
    // 0x2000. GetBox shifts it back.
    insert.item.state = INDEXTOSTATEIMAGEMASK(static_cast<UINT>(box));
    return TreeView_InsertItem(m_hwnd, &insert);
}

HTREEITEM ResultTree::InsertTreeItem(const TVINSERTSTRUCTW& insert) {
    // Works on a copy, so the caller's structure stays as it was. Only what the caller left out is
    // filled in: the key meaning no entry, and a clear box.
    TVINSERTSTRUCTW copy = insert;
    if (!(copy.item.mask & TVIF_PARAM)) {
        copy.item.mask |= TVIF_PARAM;
        copy.item.lParam = static_cast<LPARAM>(kNoEntryKey);
    }
    if (!(copy.item.mask & TVIF_STATE) || !(copy.item.stateMask & TVIS_STATEIMAGEMASK)) {
        copy.item.mask |= TVIF_STATE;
        copy.item.stateMask |= TVIS_STATEIMAGEMASK;
        // Replaces just the state image bits; other state the caller set, such as bold, is kept.
        copy.item.state = (copy.item.state & ~TVIS_STATEIMAGEMASK) | INDEXTOSTATEIMAGEMASK(static_cast<UINT>(Box::Clear));
    }
    return TreeView_InsertItem(m_hwnd, &copy);
}

HTREEITEM ResultTree::InsertPlaceholder(HTREEITEM parent, const std::wstring& text, int image) {
    // Without a box, the placeholder is passed over by ticking and does not count when its
    // parent's box is worked out.
    const HTREEITEM item = InsertLast(parent, text, image, image, kNoEntryKey, Box::None);
    if (item) m_placeholders.insert(item);
    return item;
}

bool ResultTree::IsPlaceholder(HTREEITEM item) const {
    return item && m_placeholders.count(item) != 0;
}

bool ResultTree::DeleteTreeItem(HTREEITEM item) {
    if (!item) return false;
    // Done before the deletion, because the walk to the descendants needs their handles to be
    // still valid.
    ForgetSubtree(item);
    return TreeView_DeleteItem(m_hwnd, item) != FALSE;
}

bool ResultTree::DeleteAllTreeItems() {
    m_colors.clear();
    m_placeholders.clear();
    return TreeView_DeleteAllItems(m_hwnd) != FALSE;
}

void ResultTree::SetTreeItemColor(HTREEITEM item, COLORREF color) {
    if (!item) return;
    // The default colour removes the entry instead of storing it, so an empty map means no
    // coloured item. OnReflectedNotify relies on that to skip per-item drawing calls.
    if (color == CLR_DEFAULT)
        m_colors.erase(item);
    else
        m_colors[item] = color;
    // An item that is not visible, for instance under a collapsed parent, has no rectangle and
    // needs no repaint.
    if (const auto rect = ItemRect(item, false)) InvalidateRect(m_hwnd, &*rect, TRUE);
}

COLORREF ResultTree::GetTreeItemColor(HTREEITEM item) const {
    const auto found = m_colors.find(item);
    return found == m_colors.end() ? CLR_DEFAULT : found->second;
}

ResultTree::Box ResultTree::GetBox(HTREEITEM item) const {
    const UINT state = TreeView_GetItemState(m_hwnd, item, TVIS_STATEIMAGEMASK);
    return static_cast<Box>((state & TVIS_STATEIMAGEMASK) >> 12);
}

void ResultTree::SetBox(HTREEITEM item, Box box) const {
    TreeView_SetItemState(m_hwnd, item, INDEXTOSTATEIMAGEMASK(static_cast<UINT>(box)), TVIS_STATEIMAGEMASK);
}

// Sets the item, then all its descendants, then works out the ancestors anew. An item without a
// box is refused, and its descendants are left alone too.
void ResultTree::SetItemCheck(HTREEITEM item, bool checked) {
    if (!item || GetBox(item) == Box::None) return;
    const Box box = checked ? Box::Ticked : Box::Clear;
    SetBox(item, box);
    // Down through every inserted descendant, without recursion: trees can be deep.
    std::vector<HTREEITEM> pending;
    for (HTREEITEM child = GetChildItem(item); child; child = GetNextSiblingItem(child)) pending.push_back(child);
    while (!pending.empty()) {
        const HTREEITEM next = pending.back();
        pending.pop_back();
        // A descendant without a box keeps that state, but its own children are still visited.
        if (GetBox(next) != Box::None) SetBox(next, box);
        for (HTREEITEM child = GetChildItem(next); child; child = GetNextSiblingItem(child)) pending.push_back(child);
    }
    // Comes last, since the boxes above are derived from those just set.
    UpdateAncestors(item);
}

// Climbs from the item and derives each parent's box from its direct children. One ticked and one
// clear child make the parent partial; once the second is ticked too, the parent becomes ticked,
// and the next level is looked at.
void ResultTree::UpdateAncestors(HTREEITEM item) {
    for (HTREEITEM parent = GetParentItem(item); parent; parent = GetParentItem(parent)) {
        if (GetBox(parent) == Box::None) return;
        bool anyTicked = false;
        bool anyOther = false;
        for (HTREEITEM child = GetChildItem(parent); child; child = GetNextSiblingItem(child)) {
            const Box box = GetBox(child);
            if (box == Box::Ticked)
                anyTicked = true;
            else if (box != Box::None)
                anyOther = true;
            // A partial child, or a mix seen so far, already settles the answer, so the remaining
            // siblings need not be read.
            if (box == Box::Partial || (anyTicked && anyOther)) {
                anyTicked = anyOther = true;
                break;
            }
        }
        // Children without boxes set neither flag; if there are no others, the parent comes out
        // clear.
        const Box box = anyTicked && anyOther ? Box::Partial : anyTicked ? Box::Ticked : Box::Clear;
        // If this box does not change, nothing above it can change either, so the climb ends.
        if (GetBox(parent) == box) return;
        SetBox(parent, box);
    }
}

int ResultTree::GetItemCheck(HTREEITEM item) const {
    // A null item and one without a box both report as unchecked, the same as a clear box.
    switch (item ? GetBox(item) : Box::None) {
    case Box::Ticked:
        return kChecked;
    case Box::Partial:
        return kPartial;
    default:
        return kUnchecked;
    }
}

// Walks the whole tree, collapsed parts included. Parents count as well as leaves: a ticked folder
// with three ticked files gives 4. Partial boxes are not counted.
int ResultTree::CountTickedItems() const {
    int ticked = 0;
    std::vector<HTREEITEM> pending;
    for (HTREEITEM item = GetRootItem(); item; item = GetNextSiblingItem(item)) pending.push_back(item);
    while (!pending.empty()) {
        const HTREEITEM item = pending.back();
        pending.pop_back();
        if (GetBox(item) == Box::Ticked) ++ticked;
        for (HTREEITEM child = GetChildItem(item); child; child = GetNextSiblingItem(child)) pending.push_back(child);
    }
    return ticked;
}

bool ResultTree::ExpandTreeItem(HTREEITEM item, UINT code) {
    return item && TreeView_Expand(m_hwnd, item, code) != FALSE;
}

bool ResultTree::SetTreeItemText(HTREEITEM item, const std::wstring& text) {
    TVITEMW description{};
    description.mask = TVIF_TEXT;
    description.hItem = item;
    description.pszText = const_cast<wchar_t*>(text.c_str());
    return item && TreeView_SetItem(m_hwnd, &description) != FALSE;
}

std::wstring ResultTree::GetTreeItemText(HTREEITEM item) const {
    std::wstring text(260, L'\0');
    for (;;) {
        TVITEMW description{};
        description.mask = TVIF_TEXT;
        description.hItem = item;
        description.pszText = text.data();
        description.cchTextMax = static_cast<int>(text.size());
        if (!TreeView_GetItem(m_hwnd, &description)) return {};
        const std::size_t length = wcsnlen(text.c_str(), text.size());
        // A text that fills the buffer may have been cut, so it is read again with twice the room:
        // 258 characters fit in 260, while 259 lead to a try with 520.
        if (length + 1 < text.size()) {
            text.resize(length);
            return text;
        }
        text.assign(text.size() * 2, L'\0');
    }
}

std::int64_t ResultTree::GetItemKey(HTREEITEM item) const {
    TVITEMW description{};
    description.mask = TVIF_PARAM;
    description.hItem = item;
    // A null or unreadable item gives the same key as an item that stands for no entry.
    if (!item || !TreeView_GetItem(m_hwnd, &description)) return kNoEntryKey;
    return static_cast<std::int64_t>(description.lParam);
}

void ResultTree::SetItemKey(HTREEITEM item, std::int64_t key) const {
    TVITEMW description{};
    description.mask = TVIF_PARAM;
    description.hItem = item;
    description.lParam = static_cast<LPARAM>(key);
    TreeView_SetItem(m_hwnd, &description);
}

int ResultTree::GetItemImage(HTREEITEM item) const {
    TVITEMW description{};
    description.mask = TVIF_IMAGE;
    description.hItem = item;
    if (!item || !TreeView_GetItem(m_hwnd, &description)) return -1;
    return description.iImage;
}

HTREEITEM ResultTree::GetRootItem() const {
    return TreeView_GetRoot(m_hwnd);
}

HTREEITEM ResultTree::GetChildItem(HTREEITEM item) const {
    return TreeView_GetChild(m_hwnd, item);
}

HTREEITEM ResultTree::GetNextSiblingItem(HTREEITEM item) const {
    return TreeView_GetNextSibling(m_hwnd, item);
}

HTREEITEM ResultTree::GetParentItem(HTREEITEM item) const {
    return TreeView_GetParent(m_hwnd, item);
}

HTREEITEM ResultTree::GetCaretItem() const {
    return TreeView_GetSelection(m_hwnd);
}

bool ResultTree::ItemHasChildren(HTREEITEM item) const {
    return GetChildItem(item) != nullptr;
}

HTREEITEM ResultTree::HitTest(POINT client, UINT* flags) const {
    TVHITTESTINFO hit{};
    hit.pt = client;
    const HTREEITEM item = TreeView_HitTest(m_hwnd, &hit);
    if (flags) *flags = hit.flags;
    return item;
}

std::optional<RECT> ResultTree::ItemRect(HTREEITEM item, bool textOnly) const {
    // TVM_GETITEMRECT takes the item in the rectangle it fills.
    RECT rect{};
    static_assert(sizeof(HTREEITEM) <= sizeof(RECT));
    std::memcpy(&rect, &item, sizeof(item));
    if (!Send(TVM_GETITEMRECT, textOnly ? TRUE : FALSE, reinterpret_cast<LPARAM>(&rect))) return std::nullopt;
    return rect;
}

int ResultTree::Count() const {
    return static_cast<int>(TreeView_GetCount(m_hwnd));
}

void ResultTree::Forget(HTREEITEM item) {
    m_colors.erase(item);
    m_placeholders.erase(item);
}

// Uses a list of pending items instead of recursion, so that a deep tree cannot exhaust the stack.
void ResultTree::ForgetSubtree(HTREEITEM item) {
    std::vector<HTREEITEM> pending{item};
    while (!pending.empty()) {
        const HTREEITEM next = pending.back();
        pending.pop_back();
        Forget(next);
        for (HTREEITEM child = GetChildItem(next); child; child = GetNextSiblingItem(child)) pending.push_back(child);
    }
}

// Does what the control would have done with a click it no longer gets: take the focus and select.
// A null item clears the selection and the drop highlight.
void ResultTree::SelectAsClicked(HTREEITEM item) {
    SetFocus(m_hwnd);
    TreeView_SelectItem(m_hwnd, item);
    TreeView_SelectDropTarget(m_hwnd, item);
    if (item) TreeView_SetItemState(m_hwnd, item, TVIS_SELECTED, TVIS_SELECTED);
}

bool ResultTree::OnLeftButtonDown(POINT point) {
    UINT flags = 0;
    // Tested before anything is selected, because selecting can scroll the tree and move another
    // item under the point.
    const HTREEITEM item = HitTest(point, &flags);
    if (const HTREEITEM caret = GetCaretItem()) TreeView_SetItemState(m_hwnd, caret, 0, TVIS_SELECTED);
    const HWND tree = m_hwnd;
    SelectAsClicked(item);
    // The control never sees the click, and our boxes are state images it does not know as
    // check boxes: a click on one is ours to turn into a tick.
    if (item && (flags & TVHT_ONITEMSTATEICON))
        Toggle(item);
    else if (item && flags == TVHT_ONITEMLABEL)
        SendMessageW(GetParent(tree), WM_TREE_ITEM_CLICKED, flags, reinterpret_cast<LPARAM>(item));
    return true;
}

bool ResultTree::OnLeftButtonDoubleClick(POINT point) {
    // Two quick clicks on a box are two ticks. Passed on, the second would reach the parent
    // as a double-click on the item, which opens a folder or saves a file.
    UINT flags = 0;
    const HTREEITEM item = HitTest(point, &flags);
    // Away from a box the double-click is not handled, and TreeProc passes it on to the control.
    if (!item || !(flags & TVHT_ONITEMSTATEICON)) return false;
    Toggle(item);
    return true;
}

bool ResultTree::OnRightButtonDown(POINT point) {
    // In an empty tree there is nothing to select, but the click still counts as handled.
    if (Count() == 0) return true;
    if (const HTREEITEM root = GetRootItem(); root && (TreeView_GetItemState(m_hwnd, root, TVIS_SELECTED) & TVIS_SELECTED))
        TreeView_SetItemState(m_hwnd, root, 0, TVIS_SELECTED);
    SelectAsClicked(HitTest(point));
    return true;
}

bool ResultTree::Toggle(HTREEITEM item) {
    if (!item || GetBox(item) == Box::None) return false;
    // Clear and partial boxes both become ticked; only a ticked one is cleared.
    SetItemCheck(item, GetBox(item) != Box::Ticked);
    return true;
}

// Colours items through custom draw and drops the records of deleted ones. At the start of a paint
// the tree is asked for per-item calls only if some item has a colour; each of those calls then
// looks its item up and sets the text colour.
bool ResultTree::OnReflectedNotify(const NMHDR& header, LRESULT& result) {
    if (header.code == static_cast<UINT>(NM_CUSTOMDRAW)) {
        auto& draw = const_cast<NMTVCUSTOMDRAW&>(reinterpret_cast<const NMTVCUSTOMDRAW&>(header));
        if (draw.nmcd.dwDrawStage == CDDS_PREPAINT) {
            result = m_colors.empty() ? CDRF_DODEFAULT : CDRF_NOTIFYITEMDRAW;
        } else if (draw.nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
            const auto found = m_colors.find(reinterpret_cast<HTREEITEM>(draw.nmcd.dwItemSpec));
            if (found != m_colors.end()) draw.clrText = found->second;
            result = CDRF_DODEFAULT;
        } else {
            result = CDRF_DODEFAULT;
        }
        return true;
    }
    if (header.code == static_cast<UINT>(TVN_DELETEITEMW))
        Forget(reinterpret_cast<const NMTREEVIEWW&>(header).itemOld.hItem);
    // Deletions are reported as not handled even after Forget, so the page still gets the
    // notification.
    return false;
}

bool ResultTree::OnTreeThread() const {
    return GetCurrentThreadId() == m_threadId;
}

// Returns an id at once, before the tree has the item, because a worker cannot wait for the real
// handle. Carry later ties the id to the handle in m_sinkItems, and calls that name the id are
// looked up there.
TreeItem ResultTree::InsertItem(TreeItem parent, std::u16string_view text, int image, std::int64_t entryKey,
                                bool red) {
    SinkCall call{SinkCall::Kind::Insert, kNoTreeItem, parent, Utf16ToWide(text),
                  image, entryKey, red};
    {
        std::lock_guard lock(m_sinkMutex);
        // Taken under the lock, so that two threads inserting at once get different ids.
        call.item = ++m_lastSinkItem;
    }
    const TreeItem item = call.item;
    Enqueue(std::move(call));
    return item;
}

void ResultTree::Expand(TreeItem item) {
    Enqueue(SinkCall{SinkCall::Kind::Expand, item, kNoTreeItem, {}, 0, kNoEntryKey, false});
}

void ResultTree::SetItemText(TreeItem item, std::u16string_view text) {
    Enqueue(SinkCall{SinkCall::Kind::SetText, item, kNoTreeItem, Utf16ToWide(text), 0, kNoEntryKey, false});
}

void ResultTree::DeleteAll() {
    Enqueue(SinkCall{SinkCall::Kind::DeleteAll, kNoTreeItem, kNoTreeItem, {}, 0, kNoEntryKey, false});
}

void ResultTree::Enqueue(SinkCall call) {
    if (OnTreeThread()) {
        // Calls already queued by a worker go first, so a direct call cannot overtake an insert it
        // depends on.
        FlushSink();
        Carry(call);
        return;
    }
    bool post = false;
    {
        std::lock_guard lock(m_sinkMutex);
        m_sinkQueue.push_back(std::move(call));
        // Flag and queue change under the same lock: a call is either taken by the flush already
        // posted or posts a new one.
        post = !m_flushPosted;
        m_flushPosted = true;
    }
    // One flush message in flight at a time, however many calls the worker makes.
    if (post) PostMessageW(m_hwnd, kFlushSink, 0, 0);
}

void ResultTree::FlushSink() {
    std::vector<SinkCall> calls;
    {
        std::lock_guard lock(m_sinkMutex);
        // The queue is swapped out so that the calls run without the lock. The worker can go on
        // queuing while the tree is being changed, and Carry may lead to further sink calls
        // without a deadlock.
        calls.swap(m_sinkQueue);
        m_flushPosted = false;
    }
    for (const SinkCall& call : calls) Carry(call);
}

void ResultTree::Carry(const SinkCall& call) {
    switch (call.kind) {
    case SinkCall::Kind::Insert: {
        HTREEITEM parent = TVI_ROOT;
        if (call.parent != kNoTreeItem) {
            const auto found = m_sinkItems.find(call.parent);
            // The parent may have gone with an earlier DeleteAll or failed to insert. The child is
            // then dropped, and since its id is not recorded, so are inserts below it.
            if (found == m_sinkItems.end()) return;
            parent = found->second;
        }
        const HTREEITEM item = InsertTreeItemText(call.text, call.image, call.image, parent, call.key);
        if (!item) return;
        m_sinkItems[call.item] = item;
        if (call.red) SetTreeItemColor(item, kRed);
        return;
    }
    case SinkCall::Kind::Expand:
        // An unknown id becomes a null item, which ExpandTreeItem refuses; SetTreeItemText does
        // the same below.
        ExpandTreeItem(ItemFromSink(call.item), TVE_EXPAND);
        return;
    case SinkCall::Kind::SetText:
        SetTreeItemText(ItemFromSink(call.item), call.text);
        return;
    case SinkCall::Kind::DeleteAll:
        DeleteAllTreeItems();
        // Ids handed out earlier must not lead to handles the tree has freed.
        m_sinkItems.clear();
        return;
    }
}

HTREEITEM ResultTree::ItemFromSink(TreeItem item) const {
    const auto found = m_sinkItems.find(item);
    return found == m_sinkItems.end() ? nullptr : found->second;
}

// Returning 0 keeps a message from the control; leaving the switch passes it to the previous
// procedure.
LRESULT ResultTree::TreeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, void* self) {
    auto* tree = static_cast<ResultTree*>(self);
    // The casts keep the sign, as a point left of or above the client area is negative: 0xFFFB is
    // -5, not 65531.
    const POINT point{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    switch (message) {
    case WM_LBUTTONDOWN:
        tree->OnLeftButtonDown(point);
        return 0;
    case WM_LBUTTONDBLCLK:
        if (tree->OnLeftButtonDoubleClick(point)) return 0;
        break;
    case WM_RBUTTONDOWN:
        tree->OnRightButtonDown(point);
        return 0;
    case WM_RBUTTONUP:
        return 0;
    case WM_KEYDOWN:
        // If the selected item has no box, Toggle does nothing and the key goes on to the control.
        if (wParam == VK_SPACE && tree->Toggle(tree->GetCaretItem())) return 0;
        break;
    case WM_CHAR:
        // The tree would take the blank as the start of an incremental search.
        if (wParam == L' ') return 0;
        break;
    case kFlushSink:
        tree->FlushSink();
        return 0;
    default:
        break;
    }
    return CallPreviousProc(window, message, wParam, lParam);
}

}  // namespace vanterra::ui
