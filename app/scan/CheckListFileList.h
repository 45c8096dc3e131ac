#pragma once

#include "app/ui/CCheckListCtrl.h"
#include "engine/scan/LazyTreeController.h"

namespace vanterra::scan {

// The page's file list as the lazy-tree controller fills it: column 0 the name, then creation,
// access and modification time, size and attribute letters; each row's data is its tree item.
class CheckListFileList : public FileList {
public:
    explicit CheckListFileList(ui::CCheckListCtrl& list) : m_list(list) {}

    void Clear() override;
    void AddRow(std::u16string_view name, const EntryColumnTexts& texts, std::u16string_view sizeText,
                TreeItem item) override;
    void EndFill() override;

private:
    ui::CCheckListCtrl& m_list;
    // Redraw is off from the first row of a fill to its end: under Wine a visible list
    // repaints on every insert.
    bool m_filling = false;
};

}  // namespace vanterra::scan
