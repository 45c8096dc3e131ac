/*
 * Lets the user pick how the chosen volume is parsed and opens the page that fits the choice. On
 * opening, it copies the volume from the owner page, shows the modes its file system allows and
 * selects Standard. Each mode handler clears the formatted flag, sets the three checks by hand and
 * records the mode, which Next then uses to choose a page maker.
 */
#include "app/wizard/ParceModeNtfsDlg.h"

#include "app/res/RecoveryModeIds.h"
#include "app/wizard/PopulateDriveDlg.h"

namespace vanterra::wizard {

ParceModeNtfsDlg::ParceModeNtfsDlg(CBrindleApp& app, Services& services, PopulateDriveDlg& owner)
    : WizardPage(IDD_RECOVERY_MODE_PAGE, app, services, owner.Handle()), m_owner(owner) {}

BOOL ParceModeNtfsDlg::OnInitDialog() {
    SetUpPage();
    AddImageButton(IDC_MODE_NEXT, ImageButtonKind::Next);
    AddImageButton(IDC_MODE_BACK, ImageButtonKind::Back);

    SetItemText(IDC_MODE_COUNT, L"3");
    ShowAdvancedInputs(false);
    ShowItem(IDC_MODE_FORMATTED, false);
    // The creator must set m_nOriginDialogId before the window is made, because it is read here.
    // Without origin 134 or a selected volume, m_volumeInfo keeps its default and the modes follow
    // from that.
    if (m_nOriginDialogId == 134 && m_owner.m_pSelectedVolume) m_volumeInfo = *m_owner.m_pSelectedVolume;
    m_strPrefix = std::u16string(FileSystemPrefix(m_volumeInfo.m_strFileSystem));
    const OfferedModes modes = ModesOffered(m_volumeInfo.m_strFileSystem);
    ShowItem(IDC_MODE_STANDARD, modes.standard);
    ShowItem(IDC_MODE_ADVANCED, modes.advanced);
    ShowItem(IDC_MODE_DEEP, modes.deep);
    // Going through the handler makes the checks, the hidden inputs and m_nScanMode agree from the
    // start.
    OnBnClickedStandard();
    return TRUE;
}

bool ParceModeNtfsDlg::OnButtonClicked(int id) {
    switch (id) {
    case IDC_MODE_STANDARD: OnBnClickedStandard(); return true;
    case IDC_MODE_ADVANCED: OnBnClickedAdvanced(); return true;
    case IDC_MODE_DEEP: OnBnClickedDeep(); return true;
    case IDC_MODE_FORMATTED: OnBnClickedDriveFormatted(); return true;
    case IDC_MODE_NEXT: OnBnClickedNext(); return true;
    case IDC_MODE_BACK: OnBack(); return true;
    default: return WizardPage::OnButtonClicked(id);
    }
}

std::wstring ParceModeNtfsDlg::MaxFileSystemsText() const { return ItemText(IDC_MODE_COUNT); }

void ParceModeNtfsDlg::ShowAdvancedInputs(bool show) const {
    for (int id : {IDC_MODE_COUNT_LABEL, IDC_MODE_COUNT, IDC_MODE_COUNT_NOTE}) ShowItem(id, show);
}

// Clears the app-wide flag and the box together, so a tick made in Advanced cannot stay in force
// after a mode change hides the box.
void ParceModeNtfsDlg::ForgetDriveFormatted() {
    m_app.m_bDriveFormatted = 0;
    SetChecked(IDC_MODE_FORMATTED, false);
}

void ParceModeNtfsDlg::OnBnClickedStandard() {
    ForgetDriveFormatted();
    ShowAdvancedInputs(false);
    ShowItem(IDC_MODE_FORMATTED, false);
    SetChecked(IDC_MODE_STANDARD, true);
    SetChecked(IDC_MODE_ADVANCED, false);
    SetChecked(IDC_MODE_DEEP, false);
    m_nScanMode = static_cast<int>(ScanMode::Standard);
}

void ParceModeNtfsDlg::OnBnClickedAdvanced() {
    ForgetDriveFormatted();
    ShowAdvancedInputs(true);
    SetChecked(IDC_MODE_ADVANCED, true);
    SetChecked(IDC_MODE_STANDARD, false);
    SetChecked(IDC_MODE_DEEP, false);
    ShowItem(IDC_MODE_FORMATTED, OffersFormattedChoice(m_volumeInfo.m_strFileSystem, ScanMode::Advanced));
    m_nScanMode = static_cast<int>(ScanMode::Advanced);
}

void ParceModeNtfsDlg::OnBnClickedDeep() {
    ForgetDriveFormatted();
    ShowAdvancedInputs(false);
    ShowItem(IDC_MODE_FORMATTED, false);
    SetChecked(IDC_MODE_DEEP, true);
    SetChecked(IDC_MODE_STANDARD, false);
    SetChecked(IDC_MODE_ADVANCED, false);
    m_nScanMode = static_cast<int>(ScanMode::Deep);
}

void ParceModeNtfsDlg::OnBnClickedDriveFormatted() { m_app.m_bDriveFormatted = IsChecked(IDC_MODE_FORMATTED) ? 1 : 0; }

void ParceModeNtfsDlg::OnBnClickedNext() {
    if (m_nScanMode <= 0) return;
    // Standard and Deep share the scan page; this page is passed as owner, so m_nScanMode is there
    // to tell them apart.
    const auto& make =
        m_nScanMode == static_cast<int>(ScanMode::Advanced) ? m_services.pages.makeAdvancedOptionsPage : m_services.pages.makeScanPage;
    // A page that cannot be made is not reported; this page stays.
    ui::Dialog* next = make ? make(*this) : nullptr;
    if (!next) return;
    next->Show(SW_SHOW);
    // Hidden rather than destroyed, since the next page was given a reference to this one.
    Show(SW_HIDE);
}

}  // namespace vanterra::wizard
