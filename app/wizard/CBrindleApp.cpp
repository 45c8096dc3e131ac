/*
 * Opens the modal About box, and drops the disk reader together with the sector total that
 * describes it.
 */
#include "app/wizard/CBrindleApp.h"

#include "app/wizard/CCorvaneAboutDlg.h"
#include "app/wizard/Services.h"

namespace vanterra::wizard {

void CBrindleApp::OnAppAbout(Services& services) {
    CCorvaneAboutDlg about(services);
    about.RunModal();
}

void CBrindleApp::DropReader() {
    m_pDiskReader.reset();
    m_nTotalSectors = 0;
}

}  // namespace vanterra::wizard
