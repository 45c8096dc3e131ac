/*
 * Turns a picked disk image and a few options into the ImageChoice the later pages work from. The
 * three ways to open a file end in TakeImage, which drops the old reader, lets DecideReading
 * settle the kind and fills the information controls. Next decides again from the path text as it
 * then stands, stores the result in the application object, and only then creates the next page.
 * Two kinds are kept apart throughout: m_nChosenKind is what the user asked for and feeds each
 * decision, while m_nImageKind holds the outcome.
 */
#include "app/wizard/VhdInputDialog.h"

#include <commctrl.h>

#include "app/res/ImagePageIds.h"
#include "app/wizard/DriveParsingModes.h"
#include "engine/base/Utf16.h"
#include "engine/disk/ImageInfo.h"
#include "engine/disk/ImageSignature.h"

namespace vanterra::wizard {
namespace {

// The ten information controls; with the size edit they make the information area.
constexpr int kInformationLabels[] = {IDC_IMAGE_SIZE_LABEL,     IDC_IMAGE_VERSION_LABEL, IDC_IMAGE_SECTORS_LABEL,
                                      IDC_IMAGE_HEADS_LABEL,    IDC_IMAGE_CYLINDERS_LABEL, IDC_IMAGE_VERSION,
                                      IDC_IMAGE_SIZE_UNIT,      IDC_IMAGE_SECTORS,       IDC_IMAGE_HEADS,
                                      IDC_IMAGE_CYLINDERS};

// Browse's filters; a VHD or VDI chosen under its own filter is taken as that kind.
constexpr int kVmdkFilter = 1;
// The filter numbers count from 1 in the order of PickImage's list, so the list and these
// constants must change together.
constexpr int kVhdFilter = 2;
constexpr int kVdiFilter = 3;

std::wstring Wide(const std::u16string& text) { return Utf16ToWide(text); }

}  // namespace

VhdInputDialog::VhdInputDialog(CBrindleApp& app, Services& services, HWND owner)
    : WizardPage(IDD_IMAGE_PAGE, app, services, owner) {
    m_bDeletesItself = false;
}

// The extent type is attached before its first use. Path and Browse are switched off here only
// until the closing call to OnBnClickedDynamicDisk, which enables them again; Next stays off until
// TakeImage receives a file.
BOOL VhdInputDialog::OnInitDialog() {
    SetUpPage();
    AddImageButton(IDC_IMAGE_NEXT, ImageButtonKind::Next);
    m_extentType.Attach(Item(IDC_IMAGE_EXTENT_TYPE));

    ShowInformationArea(false);
    EnableItem(IDC_IMAGE_PATH, false);
    EnableItem(IDC_IMAGE_BROWSE, false);
    EnableItem(IDC_IMAGE_VMDK_SPLIT, true);
    EnableItem(IDC_IMAGE_IS_DESCRIPTER, true);
    m_extentType.Enable(true);
    EnableItem(IDC_IMAGE_NEXT, false);

    m_extentType.ResetContent();
    m_extentType.AddString(L"SPARSE");
    m_extentType.AddString(L"FLAT");
    // Entry 0 is SPARSE; OnBnClickedIsDescripter returns to the same entry, so the order of the
    // two strings matters.
    m_extentType.SetCurSel(0);

    OnBnClickedDynamicDisk();
    return TRUE;
}

bool VhdInputDialog::OnButtonClicked(int id) {
    switch (id) {
    case IDC_IMAGE_DYNAMIC_DISK: OnBnClickedDynamicDisk(); return true;
    case IDC_IMAGE_FIXED_DISK: OnBnClickedFixedDisk(); return true;
    case IDC_IMAGE_IS_DESCRIPTER: OnBnClickedIsDescripter(); return true;
    case IDC_IMAGE_VMDK_SPLIT: return true;  // read later by the pages that build the reader
    case IDC_IMAGE_BROWSE: OnBnClickedBrowse(); return true;
    case IDC_IMAGE_NEXT: OnBnClickedNext(); return true;
    case IDC_IMAGE_OPEN_VHD: OnBnClickedOpenVhd(); return true;
    case IDC_IMAGE_OPEN_VDI: OnBnClickedOpenVdi(); return true;
    default: return WizardPage::OnButtonClicked(id);
    }
}

void VhdInputDialog::OnCancel() {
    if (!m_services.prompts.Question(m_hwnd, kCloseQuestion)) return;
    OpenHomePage();
    // Ends the start-up's modal loop and with it the program; no quit message.
    Dialog::OnCancel();
}

void VhdInputDialog::OnOK() { Dialog::OnOK(); }

// Kept apart from the size edit because VHD and VDI show these controls alone: their size is a
// text in the unit label, and the edit stays hidden.
void VhdInputDialog::ShowInformationLabels(bool show) const {
    for (int id : kInformationLabels) ShowItem(id, show);
}

void VhdInputDialog::ShowInformationArea(bool show) const {
    ShowInformationLabels(show);
    ShowItem(IDC_IMAGE_SIZE, show);
}

void VhdInputDialog::ClearInformation() {
    for (int id : {IDC_IMAGE_VERSION, IDC_IMAGE_SECTORS, IDC_IMAGE_HEADS, IDC_IMAGE_CYLINDERS, IDC_IMAGE_SIZE})
        SetItemText(id, L"");
    // ShowDiskHeaderInfo overwrites this label with a whole size text, so the unit has to be put
    // back before a VMDK's size can appear beside it.
    SetItemText(IDC_IMAGE_SIZE_UNIT, L"MB");
    m_strShownSizeText.clear();
    m_nExactSectors = 0;
    m_bInformationShown = 0;
}

// Emptying the path makes OnBnClickedNext stop at its first check until the edit holds a path
// again. The extent type and the two VMDK options become available, since they apply to this kind
// of disk only.
void VhdInputDialog::OnBnClickedDynamicDisk() {
    SetChecked(IDC_IMAGE_DYNAMIC_DISK, true);
    SetItemText(IDC_IMAGE_PATH, L"");
    SetChecked(IDC_IMAGE_FIXED_DISK, false);
    EnableItem(IDC_IMAGE_VMDK_SPLIT, true);
    EnableItem(IDC_IMAGE_IS_DESCRIPTER, true);
    m_extentType.Enable(true);
    EnableItem(IDC_IMAGE_BROWSE, true);
    EnableItem(IDC_IMAGE_PATH, true);
}

// The split and descripter ticks are removed as well as disabled, so a return to the dynamic kind
// starts without them. The extent type keeps its selection, but Choice() reports FLAT while this
// kind is checked.
void VhdInputDialog::OnBnClickedFixedDisk() {
    SetChecked(IDC_IMAGE_FIXED_DISK, true);
    SetItemText(IDC_IMAGE_PATH, L"");
    SetChecked(IDC_IMAGE_DYNAMIC_DISK, false);
    SetChecked(IDC_IMAGE_VMDK_SPLIT, false);
    SetChecked(IDC_IMAGE_IS_DESCRIPTER, false);
    EnableItem(IDC_IMAGE_VMDK_SPLIT, false);
    EnableItem(IDC_IMAGE_IS_DESCRIPTER, false);
    m_extentType.Enable(false);
    EnableItem(IDC_IMAGE_BROWSE, true);
    EnableItem(IDC_IMAGE_PATH, true);
    ShowInformationLabels(false);
}

// A descripter rules out the split option and an extent type of the user's own, so both are
// disabled. Clearing the tick enables them again and starts the extent type from SPARSE, whatever
// was selected before.
void VhdInputDialog::OnBnClickedIsDescripter() {
    if (IsChecked(IDC_IMAGE_IS_DESCRIPTER)) {
        SetChecked(IDC_IMAGE_VMDK_SPLIT, false);
        EnableItem(IDC_IMAGE_VMDK_SPLIT, false);
        m_extentType.Enable(false);
    } else {
        m_extentType.SetCurSel(0);
        EnableItem(IDC_IMAGE_VMDK_SPLIT, true);
        m_extentType.Enable(true);
    }
}

// Returns an empty path when the user cancels and then leaves chosenFilter as the caller set it.
// The picker may come back with a different filter from the one it opened with, which is why the
// index is handed out separately.
std::wstring VhdInputDialog::PickImage(int filterIndex, int& chosenFilter) {
    ui::IFilePicker::Request request;
    request.filters = {{L"VMDK files (*.vmdk)", L"*.vmdk"},
                       {L"VHD files (*.vhd)", L"*.vhd"},
                       {L"VDI files (*.vdi)", L"*.vdi"},
                       {L"All files (*.*)", L"*.*"}};
    request.filterIndex = filterIndex;
    const auto choice = m_services.filePicker.OpenFile(m_hwnd, request);
    if (!choice || choice->path.empty()) return {};
    chosenFilter = choice->filterIndex;
    return choice->path;
}

void VhdInputDialog::OnBnClickedBrowse() {
    int filter = kVmdkFilter;
    const std::wstring path = PickImage(kVmdkFilter, filter);
    if (path.empty()) return;
    // A fixed disk is read sector for sector: as a flat VMDK extent, which also takes a raw
    // image or a fixed VHD.
    if (IsChecked(IDC_IMAGE_FIXED_DISK)) return TakeImage(ImageKind::Vmdk, path);
    // Filter 2 gives Vhd and 3 gives Vdi; filter 1 and "All files", number 4, both start as Vmdk.
    // This is only the kind asked for: TakeImage replaces m_nImageKind when the reading finds
    // another.
    TakeImage(filter == kVhdFilter ? ImageKind::Vhd : filter == kVdiFilter ? ImageKind::Vdi : ImageKind::Vmdk, path);
}

ImageReading VhdInputDialog::DecideReading(const std::wstring& path) const {
    ImageChoice choice = Choice();
    // Choice() carries m_nImageKind, the outcome of an earlier reading. Putting the user's own
    // pick back keeps one decision from feeding the next, which matters when Next decides again
    // for an edited path.
    choice.m_nImageKind = m_nChosenKind;
    return DecideImageReading(choice.ReaderChoice(kImagePageId), WideToUtf16(path));
}

void VhdInputDialog::TakeImage(ImageKind kind, const std::wstring& path) {
    // The kind changes only with a chosen file, so a cancelled choice keeps the old image
    // readable. A new image never inherits the last one's information or size.
    if (path.empty()) return;
    ClearInformation();
    ShowInformationArea(false);
    m_nChosenKind = kind;
    m_nImageKind = kind;
    // A reader built for the previous image must not outlive the change of path; the later pages
    // build theirs from the choice that Next stores.
    m_app.DropReader();
    m_app.m_nImagePageId = kImagePageId;
    m_strStoredPath = path;
    SetItemText(IDC_IMAGE_PATH, path);
    EnableItem(IDC_IMAGE_NEXT, true);

    // The file's own signature decides how it is read; the page says so where its choice
    // cannot apply, and Next refuses a file that is no disk image.
    const ImageReading reading = DecideReading(path);
    m_strNoticeShown = reading.notice;
    if (!reading.notice.empty()) m_services.prompts.Information(m_hwnd, Wide(reading.notice));
    // The information area stays hidden and m_nImageKind keeps the kind asked for. Next remains
    // enabled because the user can still correct the path by hand, and it checks the file again.
    if (reading.verdict == ImageReading::Verdict::NotAnImage) return;
    // From here the reading decides, not the filter: a file picked under the VMDK filter but read
    // as Vhd goes to ShowVhdInfo.
    m_nImageKind = reading.choice.imageKind;
    if (m_nImageKind == ImageKind::Vhd || m_nImageKind == ImageKind::Vdi) {
        if (m_nImageKind == ImageKind::Vhd)
            ShowVhdInfo(path);
        else
            ShowVdiInfo(path);
        ShowInformationLabels(true);
        return;
    }
    // Only a sparse VMDK has its details read here. The signature is tested first, so ShowVmdkInfo
    // never runs for another file, and a failed read leaves the area hidden.
    if (reading.signature == ImageSignature::VmdkSparse && ShowVmdkInfo(m_strStoredPath))
        ShowInformationArea(true);
}

// The flag is cleared first and set only after a complete read, so a failure leaves it 0. While it
// is 1, Next insists on a size; VHD and VDI never set it.
bool VhdInputDialog::ShowVmdkInfo(const std::wstring& path) {
    m_bInformationShown = 0;
    ImageInfoTexts info;
    if (!ReadVmdkInfo(WideToUtf16(path), info)) return false;
    SetItemText(IDC_IMAGE_VERSION, Wide(info.m_strVersion));
    SetItemText(IDC_IMAGE_SECTORS, Wide(info.m_strSectors));
    SetItemText(IDC_IMAGE_HEADS, Wide(info.m_strHeads));
    SetItemText(IDC_IMAGE_CYLINDERS, Wide(info.m_strCylinders));
    SetItemText(IDC_IMAGE_SIZE, Wide(info.m_strSize));
    // Choice() hands on this text and the exact sector count beside the edit's current text, so an
    // edited size can be told from the one written here.
    m_strShownSizeText = Wide(info.m_strSize);
    m_nExactSectors = info.m_nExactSectors;
    m_bInformationShown = 1;
    return true;
}

bool VhdInputDialog::ShowVhdInfo(const std::wstring& path) {
    ImageInfoTexts info;
    const ImageInfoResult result = ReadVhdInfo(WideToUtf16(path), info);
    return ShowDiskHeaderInfo(result, info);
}

bool VhdInputDialog::ShowVdiInfo(const std::wstring& path) {
    ImageInfoTexts info;
    const ImageInfoResult result = ReadVdiInfo(WideToUtf16(path), info);
    return ShowDiskHeaderInfo(result, info);
}

// VHD and VDI fill the same fields; only their reading differs.
bool VhdInputDialog::ShowDiskHeaderInfo(ImageInfoResult result, const ImageInfoTexts& info) {
    if (result != ImageInfoResult::Read) return false;
    SetItemText(IDC_IMAGE_VERSION, Wide(info.m_strVersion));
    SetItemText(IDC_IMAGE_SECTORS, Wide(info.m_strSectors));
    SetItemText(IDC_IMAGE_HEADS, Wide(info.m_strHeads));
    SetItemText(IDC_IMAGE_CYLINDERS, Wide(info.m_strCylinders));
    // The size goes into the unit label, not the edit, and replaces the "MB" there.
    SetItemText(IDC_IMAGE_SIZE_UNIT, Wide(info.m_strSize));
    return true;
}

void VhdInputDialog::OnBnClickedOpenVhd() {
    int filter = kVhdFilter;
    // A cancelled picker yields an empty path, which TakeImage ignores. The kind asked for stays
    // Vhd even if the user switches filters in the picker.
    TakeImage(ImageKind::Vhd, PickImage(kVhdFilter, filter));
}

void VhdInputDialog::OnBnClickedOpenVdi() {
    int filter = kVdiFilter;
    TakeImage(ImageKind::Vdi, PickImage(kVdiFilter, filter));
}

// Each check that fails shows its box and returns before anything is stored, so the application
// object keeps its previous choice. The size is required only when ShowVmdkInfo filled it in.
void VhdInputDialog::OnBnClickedNext() {
    if (ItemText(IDC_IMAGE_PATH).empty()) {
        m_services.prompts.Information(m_hwnd, L"Please browse vmdk File ");
        return;
    }
    if (m_strStoredPath.empty()) {
        m_services.prompts.Plain(m_hwnd, L"nothing selected...");
        return;
    }
    if (m_bInformationShown && ItemText(IDC_IMAGE_SIZE).empty()) {
        m_services.prompts.Exclamation(m_hwnd, L"Hard disk Size cannot be left blank.");
        return;
    }
    ImageChoice choice = Choice();
    // The path may have been edited since Browse: what it names now decides.
    const ImageReading reading = DecideReading(ItemText(IDC_IMAGE_PATH));
    if (reading.verdict == ImageReading::Verdict::NotAnImage) {
        m_services.prompts.Information(m_hwnd, Wide(reading.notice));
        return;
    }
    // With a Read verdict the file's own form replaces the page's options, and a notice is shown
    // only if it differs from the last one. With any other verdict that gets this far, the choice
    // goes on as the page states it.
    if (reading.verdict == ImageReading::Verdict::Read) {
        if (!reading.notice.empty() && reading.notice != m_strNoticeShown)
            m_services.prompts.Information(m_hwnd, Wide(reading.notice));
        m_strNoticeShown = reading.notice;
        choice.m_nImageKind = reading.choice.imageKind;
        choice.m_bVmdkSplit = reading.choice.vmdkSplit;
        choice.m_bIsDescripter = reading.choice.isDescripter;
        choice.m_strExtentType = reading.choice.extentType;
    }
    // Stored before the next page is made, since the pages that follow take their image from here.
    m_app.m_imageChoice = choice;
    // Nothing is reported when the page cannot be made.
    if (auto* page = Dialog::CreateOwned(std::make_unique<DriveParsingModes>(m_app, m_services, *this), m_hwnd)) {
        page->Show(SW_SHOW);
        // Hidden, not closed: ending this dialog would end the modal loop in RunWizard and with it
        // the program.
        Show(SW_HIDE);
    }
}

ImageChoice VhdInputDialog::Choice() const {
    ImageChoice choice;
    choice.m_strPath = WideToUtf16(ItemText(IDC_IMAGE_PATH));
    choice.m_nImageKind = m_nImageKind;
    const bool fixed = IsChecked(IDC_IMAGE_FIXED_DISK);
    // The two options count only for a dynamic disk, whatever the check boxes say.
    choice.m_bVmdkSplit = !fixed && IsChecked(IDC_IMAGE_VMDK_SPLIT);
    choice.m_bIsDescripter = !fixed && IsChecked(IDC_IMAGE_IS_DESCRIPTER);
    const int selected = m_extentType.CurSel();
    // A fixed disk is FLAT even if SPARSE is selected in the list. Without a selection, CurSel()
    // is negative and the type becomes an empty text instead of a lookup with a bad index.
    choice.m_strExtentType = fixed ? u"FLAT" : WideToUtf16(selected >= 0 ? m_extentType.ItemText(selected) : L"");
    choice.m_strSizeText = WideToUtf16(ItemText(IDC_IMAGE_SIZE));
    choice.m_strShownSizeText = WideToUtf16(m_strShownSizeText);
    choice.m_nExactSectors = m_nExactSectors;
    return choice;
}

}  // namespace vanterra::wizard
