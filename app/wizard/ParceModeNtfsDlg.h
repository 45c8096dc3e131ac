#pragma once

#include <string>

#include "app/wizard/WizardPage.h"
#include "engine/disk/VolumeInfo.h"
#include "engine/fs/ParserRegistry.h"

namespace vanterra::wizard {

class PopulateDriveDlg;

// The recovery-mode page (template 136): Standard, Advanced or Deep parsing of the chosen
// volume, as its file system allows.
class ParceModeNtfsDlg : public WizardPage {
public:
    ParceModeNtfsDlg(CBrindleApp& app, Services& services, PopulateDriveDlg& owner);

    PopulateDriveDlg& OwnerPage() const { return m_owner; }
    // The number of file systems to look for (the edit's text), for the advanced-options page.
    std::wstring MaxFileSystemsText() const;

    std::u16string m_strPrefix;
    int m_nOriginDialogId = -1;
    VolumeInfo m_volumeInfo;
    int m_nScanMode = -1;

    void OnBnClickedStandard();
    void OnBnClickedAdvanced();
    void OnBnClickedDeep();
    void OnBnClickedDriveFormatted();
    void OnBnClickedNext();

protected:
    BOOL OnInitDialog() override;
    bool OnButtonClicked(int id) override;

private:
    void ForgetDriveFormatted();
    void ShowAdvancedInputs(bool show) const;

    PopulateDriveDlg& m_owner;
};

}  // namespace vanterra::wizard
