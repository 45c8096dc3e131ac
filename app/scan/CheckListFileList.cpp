/*
 * Fills the list control row by row with redraw off: the first AddRow of a fill turns it off, and
 * EndFill must follow to turn it on again.
 */
#include "app/scan/CheckListFileList.h"

#include "engine/base/Utf16.h"

namespace vanterra::scan {

void CheckListFileList::Clear() { m_list.DeleteAllItems(); }

void CheckListFileList::AddRow(std::u16string_view name, const EntryColumnTexts& texts, std::u16string_view sizeText,
                               TreeItem item) {
    if (!m_filling) {
        m_list.SetRedraw(false);
        m_filling = true;
    }
    const int row = m_list.InsertItem(m_list.Count(), Utf16ToWide(name));
    // A failed insert drops the row; redraw still stays off until EndFill.
    if (row < 0) return;
    const std::u16string_view columns[] = {texts.creationTime, texts.accessTime, texts.modificationTime, sizeText,
                                           texts.attributes};
    // The insert has already set column 0, the name, so columns[0] goes to column 1 and columns[4]
    // to column 5.
    for (int column = 1; column <= 5; ++column) {
        const std::u16string_view text = columns[column - 1];
        if (!text.empty()) m_list.SetItemText(row, column, Utf16ToWide(text));
    }
    m_list.SetItemData(row, static_cast<LPARAM>(item));
}

void CheckListFileList::EndFill() {
    if (m_filling) {
        m_list.SetRedraw(true);
        m_filling = false;
    }
    m_list.SyncHeader();
}

}  // namespace vanterra::scan
