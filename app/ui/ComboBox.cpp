/*
 * Wraps the combo box messages one by one; the control itself holds the strings and the selection.
 */
#include "app/ui/ComboBox.h"

namespace vanterra::ui {

int ComboBox::AddString(const std::wstring& text) const {
    return static_cast<int>(Send(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str())));
}

void ComboBox::ResetContent() const {
    Send(CB_RESETCONTENT);
}

int ComboBox::Count() const {
    return static_cast<int>(Send(CB_GETCOUNT));
}

int ComboBox::CurSel() const {
    return static_cast<int>(Send(CB_GETCURSEL));
}

void ComboBox::SetCurSel(int index) const {
    Send(CB_SETCURSEL, static_cast<WPARAM>(index));
}

std::wstring ComboBox::ItemText(int index) const {
    const LRESULT length = Send(CB_GETLBTEXTLEN, static_cast<WPARAM>(index));
    // Covers both CB_ERR (-1) for a bad index and an item without text.
    if (length <= 0) return {};
    // The reported length leaves out the terminator that CB_GETLBTEXT writes: "abc" needs 4
    // characters here and is cut back to 3 below.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const LRESULT got = Send(CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return text;
}

}  // namespace vanterra::ui
