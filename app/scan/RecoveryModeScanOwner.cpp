/*
 * Makes the scan page for the recovery-mode page; its owner adapter keeps references to `owner`
 * and `app`, so both must outlive it.
 */
#include "app/scan/RecoveryModeScanOwner.h"

#include <memory>

#include "app/scan/VolumeScanDlg.h"

namespace vanterra::scan {

ui::Dialog* MakeScanPage(wizard::CBrindleApp& app, wizard::Services& services, wizard::ParceModeNtfsDlg& owner) {
    auto page = std::make_unique<VolumeScanDlg>(app, services, std::make_unique<RecoveryModeScanOwner>(owner, app));
    return ui::Dialog::CreateOwned(std::move(page), owner.Handle());
}

}  // namespace vanterra::scan
