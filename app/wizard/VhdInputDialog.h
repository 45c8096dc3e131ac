#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/ui/ComboBox.h"
#include "app/wizard/WizardPage.h"
#include "engine/disk/ImageChoice.h"
#include "engine/disk/ImageInfo.h"
#include "engine/disk/ImageSignature.h"

namespace vanterra::wizard {

// The image page (template 142): the kind of disk, the image file and, for a monolithic sparse
// VMDK, its version, geometry and size. The first page and the only modal one; it lives for
// the whole run and builds no reader: at Next it leaves Choice() in the application object,
// and the later pages build their readers from that.
class VhdInputDialog : public WizardPage {
public:
    VhdInputDialog(CBrindleApp& app, Services& services, HWND owner = nullptr);

    // What the page says now; Next hands it on.
    ImageChoice Choice() const;

    ImageKind m_nImageKind = ImageKind::None;

    void OnBnClickedDynamicDisk();
    void OnBnClickedFixedDisk();
    void OnBnClickedIsDescripter();
    void OnBnClickedBrowse();
    void OnBnClickedNext();
    void OnBnClickedOpenVhd();
    void OnBnClickedOpenVdi();
    bool ShowVmdkInfo(const std::wstring& path);
    bool ShowVhdInfo(const std::wstring& path);
    bool ShowVdiInfo(const std::wstring& path);

protected:
    BOOL OnInitDialog() override;
    bool OnButtonClicked(int id) override;
    void OnCancel() override;
    void OnOK() override;

private:
    bool ShowDiskHeaderInfo(ImageInfoResult result, const ImageInfoTexts& info);
    void ShowInformationArea(bool show) const;
    void ShowInformationLabels(bool show) const;
    void ClearInformation();
    // Takes the chosen file as an image chosen as `kind`, reads what it is and shows that.
    void TakeImage(ImageKind kind, const std::wstring& path);
    // How the file at `path` is read with the page's choices, the image chosen as m_nChosenKind.
    ImageReading DecideReading(const std::wstring& path) const;
    std::wstring PickImage(int filterIndex, int& chosenFilter);

    ui::ComboBox m_extentType;
    std::wstring m_strStoredPath;
    // The kind the filter, the command or Fixed Disk chose; m_nImageKind is what the file is.
    ImageKind m_nChosenKind = ImageKind::None;
    // The notice last shown about the chosen file, so that Next does not repeat it.
    std::u16string m_strNoticeShown;
    std::uint8_t m_bInformationShown = 0;
    // The size text this page wrote and the exact sectors it was rounded down from.
    std::wstring m_strShownSizeText;
    std::uint64_t m_nExactSectors = 0;
};

}  // namespace vanterra::wizard
