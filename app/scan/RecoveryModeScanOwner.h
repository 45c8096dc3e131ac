#pragma once

#include "app/scan/ScanPageOwner.h"
#include "app/ui/Dialog.h"
#include "app/wizard/CBrindleApp.h"
#include "app/wizard/ParceModeNtfsDlg.h"
#include "app/wizard/Services.h"

namespace vanterra::scan {

// The scan page's owner in Standard and Deep mode: the recovery-mode page and the
// application's current reader.
class RecoveryModeScanOwner : public ScanPageOwner {
public:
    RecoveryModeScanOwner(wizard::ParceModeNtfsDlg& page, wizard::CBrindleApp& app) : m_page(page), m_app(app) {}

    HWND Window() const override { return m_page.Handle(); }
    const VolumeInfo& Volume() const override { return m_page.m_volumeInfo; }
    int ScanMode() const override { return m_page.m_nScanMode; }
    readWriteInterface* Reader() const override { return m_app.m_pDiskReader.get(); }
    std::wstring RootName() const override { return m_app.m_strRootName; }
    bool DriveFormatted() const override { return m_app.m_bDriveFormatted != 0; }

private:
    wizard::ParceModeNtfsDlg& m_page;
    wizard::CBrindleApp& m_app;
};

// The page factory's maker of the scan page (Standard and Deep): the page with its window made,
// owned by the recovery-mode page, or null.
ui::Dialog* MakeScanPage(wizard::CBrindleApp& app, wizard::Services& services, wizard::ParceModeNtfsDlg& owner);

}  // namespace vanterra::scan
