#pragma once

#include <windows.h>
#include <commctrl.h>

#include <string>

#include "app/ui/ReflectedControl.h"

namespace vanterra::ui {

// A list-view control in report style. Rows and columns are indices; a row's data is an
// LPARAM the page chooses (a key into records it owns, never an address of one).
//
// It is a ReflectedControl so that derived lists can handle their own notifications; the
// plain list binds nothing and the page sees every notification.
class ListView : public ReflectedControl {
public:
    ListView() = default;

    void SetExtendedStyle(DWORD styles) const;
    DWORD ExtendedStyle() const;
    int InsertColumn(int column, const std::wstring& text, int width, int format = LVCFMT_LEFT) const;

    int Count() const;
    // Inserts a row with the text of column 0 at `row` (Count() appends); returns its index.
    int InsertItem(int row, const std::wstring& text) const;
    void SetItemText(int row, int column, const std::wstring& text) const;
    std::wstring ItemText(int row, int column) const;
    void SetItemData(int row, LPARAM data) const;
    LPARAM ItemData(int row) const;
    bool DeleteItem(int row) const;
    void DeleteAllItems() const;

    UINT ItemState(int row, UINT mask) const;
    void SetItemState(int row, UINT state, UINT mask) const;
    // The row's check-box state image: 0 none, 1 cleared, 2 ticked.
    int StateImage(int row) const;
    void SetStateImage(int row, int image) const;

    // The next row after `after` (-1: from the top) that has all of LVNI_* `flags`; -1 when none.
    int NextItem(int after, UINT flags) const;
    int SelectedItem() const { return NextItem(-1, LVNI_SELECTED); }
    // The row at a client point (-1 when none) and the LVHT_* flags of the hit.
    int HitTest(POINT point, UINT* flags = nullptr) const;
    RECT ItemRect(int row, int part = LVIR_BOUNDS) const;
    void EnsureVisible(int row) const;
    HWND Header() const;
};

}  // namespace vanterra::ui
