/*
 * Turns typed calls into list-view messages sent to the wrapped control. No row or text is kept
 * here: the control holds the state, and every read asks it again. Texts are passed as pointers
 * into the caller's string, with a const_cast because the structures also serve for reading. Row
 * indices shift when rows are inserted or deleted, so an index is good only until the next such
 * change.
 */
#include "app/ui/ListView.h"

namespace vanterra::ui {

void ListView::SetExtendedStyle(DWORD styles) const {
    // The styles serve as mask and value alike, so the call only switches bits on; extended styles
    // not named keep their setting.
    Send(LVM_SETEXTENDEDLISTVIEWSTYLE, styles, styles);
}

DWORD ListView::ExtendedStyle() const {
    return static_cast<DWORD>(Send(LVM_GETEXTENDEDLISTVIEWSTYLE));
}

int ListView::InsertColumn(int column, const std::wstring& text, int width, int format) const {
    LVCOLUMNW description{};
    description.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
    description.fmt = format;
    description.cx = width;
    description.pszText = const_cast<wchar_t*>(text.c_str());
    return static_cast<int>(
        Send(LVM_INSERTCOLUMNW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&description)));
}

int ListView::Count() const {
    return static_cast<int>(Send(LVM_GETITEMCOUNT));
}

int ListView::InsertItem(int row, const std::wstring& text) const {
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = row;
    item.pszText = const_cast<wchar_t*>(text.c_str());
    return static_cast<int>(Send(LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
}

void ListView::SetItemText(int row, int column, const std::wstring& text) const {
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = const_cast<wchar_t*>(text.c_str());
    Send(LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

// The message returns the number of characters copied but does not say whether it cut the text, so
// a buffer filled to the end counts as too small. With 256 characters, a result of 254 is taken,
// while 255 leads to another try with 512.
std::wstring ListView::ItemText(int row, int column) const {
    std::wstring text(256, L'\0');
    for (;;) {
        LVITEMW item{};
        item.iSubItem = column;
        item.pszText = text.data();
        item.cchTextMax = static_cast<int>(text.size());
        const auto got = static_cast<std::size_t>(
            Send(LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item)));
        if (got + 1 < text.size()) {
            text.resize(got);
            return text;
        }
        text.assign(text.size() * 2, L'\0');
    }
}

void ListView::SetItemData(int row, LPARAM data) const {
    LVITEMW item{};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    item.lParam = data;
    Send(LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
}

LPARAM ListView::ItemData(int row) const {
    LVITEMW item{};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    // A row that cannot be read gives 0, the same as a row whose data is 0.
    if (!Send(LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item))) return 0;
    return item.lParam;
}

bool ListView::DeleteItem(int row) const {
    return Send(LVM_DELETEITEM, static_cast<WPARAM>(row)) != FALSE;
}

void ListView::DeleteAllItems() const {
    Send(LVM_DELETEALLITEMS);
}

UINT ListView::ItemState(int row, UINT mask) const {
    return static_cast<UINT>(Send(LVM_GETITEMSTATE, static_cast<WPARAM>(row), mask));
}

void ListView::SetItemState(int row, UINT state, UINT mask) const {
    LVITEMW item{};
    item.stateMask = mask;
    item.state = state;
    Send(LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

int ListView::StateImage(int row) const {
    // The state image index sits in bits 12 to 15 of the item state, so 0x2000 gives 2.
    // SetStateImage does the reverse with INDEXTOSTATEIMAGEMASK.
    return static_cast<int>(ItemState(row, LVIS_STATEIMAGEMASK) >> 12);
}

void ListView::SetStateImage(int row, int image) const {
    SetItemState(row, INDEXTOSTATEIMAGEMASK(static_cast<UINT>(image)), LVIS_STATEIMAGEMASK);
}

int ListView::NextItem(int after, UINT flags) const {
    return static_cast<int>(Send(LVM_GETNEXTITEM, static_cast<WPARAM>(after), MAKELPARAM(flags, 0)));
}

int ListView::HitTest(POINT point, UINT* flags) const {
    LVHITTESTINFO hit{};
    hit.pt = point;
    Send(LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
    if (flags) *flags = hit.flags;
    return hit.iItem;
}

RECT ListView::ItemRect(int row, int part) const {
    RECT rect{};
    // The control reads the wanted part (LVIR_*) from `left` and then overwrites the whole
    // rectangle with the answer.
    rect.left = part;
    Send(LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&rect));
    return rect;
}

void ListView::EnsureVisible(int row) const {
    // FALSE rules out partial visibility: a row that is half cut off is scrolled into full view.
    Send(LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
}

HWND ListView::Header() const {
    return reinterpret_cast<HWND>(Send(LVM_GETHEADER));
}

}  // namespace vanterra::ui
