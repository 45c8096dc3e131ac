/*
 * Makes the scan page for Advanced mode; its owner adapter keeps references to `owner` and `app`,
 * so both must outlive the page.
 */
#include "app/scan/AdvancedOptionsScanOwner.h"

#include <memory>

#include "app/scan/VolumeScanDlg.h"

namespace vanterra::scan {

ui::Dialog* MakeAdvancedScanPage(wizard::CBrindleApp& app, wizard::Services& services, advanceOptions& owner) {
    auto page = std::make_unique<VolumeScanDlg>(app, services, std::make_unique<AdvancedOptionsScanOwner>(owner, app));
    return ui::Dialog::CreateOwned(std::move(page), owner.Handle());
}

}  // namespace vanterra::scan
