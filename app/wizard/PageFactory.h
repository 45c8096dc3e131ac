#pragma once

#include <functional>

#include "app/ui/Dialog.h"

namespace vanterra::wizard {

class ParceModeNtfsDlg;
class PopulateDriveDlg;

// The pages that the scan, advanced-options and raw-recovery work items add. Each maker gets
// the page that creates it, typed, and returns the new page with its window made (modeless,
// owned by the creator), or null when the window cannot be made. A maker that is not set
// behaves as a page whose window cannot be made.
struct PageFactory {
    std::function<ui::Dialog*(ParceModeNtfsDlg& owner)> makeScanPage;             // template 139
    std::function<ui::Dialog*(ParceModeNtfsDlg& owner)> makeAdvancedOptionsPage;  // template 153
    std::function<ui::Dialog*(PopulateDriveDlg& owner)> makeRawRecoveryPage;      // template 151
};

}  // namespace vanterra::wizard
