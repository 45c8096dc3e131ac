#pragma once

#include "app/scan/ScanPageOwner.h"
#include "app/scan/advanceOptions.h"
#include "app/wizard/CBrindleApp.h"
#include "app/wizard/Services.h"

namespace vanterra::scan {

// The scan page's owner in Advanced mode: the advanced-options page, whose lists the scan page
// copies and whose parser it borrows, and the recovery-mode page's volume.
class AdvancedOptionsScanOwner : public ScanPageOwner {
public:
    AdvancedOptionsScanOwner(advanceOptions& page, wizard::CBrindleApp& app) : m_page(page), m_app(app) {}

    HWND Window() const override { return m_page.Handle(); }
    const VolumeInfo& Volume() const override { return m_page.OwnerPage().m_volumeInfo; }
    int ScanMode() const override { return static_cast<int>(vanterra::ScanMode::Advanced); }
    readWriteInterface* Reader() const override { return m_app.m_pDiskReader.get(); }
    std::wstring RootName() const override { return m_app.m_strRootName; }
    bool DriveFormatted() const override { return m_app.m_bDriveFormatted != 0; }
    AdvancedChoiceLists AdvancedLists() const override { return m_page.Lists(); }
    VolumeParser* BorrowedParser() const override { return m_page.m_pActiveParser; }

private:
    advanceOptions& m_page;
    wizard::CBrindleApp& m_app;
};

// The scan page the advanced-options page's Next opens: its window made, owned by that page.
ui::Dialog* MakeAdvancedScanPage(wizard::CBrindleApp& app, wizard::Services& services, advanceOptions& owner);

}  // namespace vanterra::scan
