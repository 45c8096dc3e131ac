/*
 * Lets the user type file signatures and appends each one as a fixed-size record to a settings
 * file. OnChooseTargetFile must come first: it creates the file and keeps its handle open in
 * m_targetFile, and OnSaveEntry writes through that handle. The dialog stays open between entries,
 * so several records can be added in a row. The handle is closed when another target is chosen or
 * the dialog goes away.
 */
#include "app/raw/RawSettingDlg.h"

#include <iterator>

#include "app/res/RawSettingIds.h"
#include "engine/base/Utf16.h"
#include "engine/raw/RawSettingFields.h"
#include "engine/raw/RawSignatureSetting.h"

namespace vanterra::raw {
namespace {

// Ties a help button's control id to its text. The same table sets up the tooltips and recognises
// clicks on these buttons.
struct HelpText {
    int id;
    const wchar_t* text;
};

// The help buttons' tooltips, as the users of earlier versions know them.
constexpr HelpText kHelpTexts[] = {
    {IDC_SETTING_HELP_EXTENSION,
     L"Enter file extention .\n Example 'jpg','mp3','avi',..etc.\n Do not put a dot(.) before extention(i.e .mp3)"},
    {IDC_SETTING_HELP_START,
     L"here enter the file signature that happens to be in the starting of the file.\n example 0x89,0x50,0x4E,0x47  for png File"},
    {IDC_SETTING_HELP_START_OFFSET,
     L"Here enter offset of starting signature in File.Value should be less than 512.By default its zero."},
    {IDC_SETTING_HELP_END,
     L"here enter the file signature that happens to be in the end of the file.\n Example 0x49,0x45,0x4E,0x44,0xAE,0x42,0x60,0x82 for png File.\n its optional Field .you can leave it if you dont know ."},
    {IDC_SETTING_HELP_SIZE_OFFSET,
     L"if  the size of file is given in the header and you know its offset please enter that offset here.\n its optional Field .you can leave it if you don't know."},
    {IDC_SETTING_HELP_SIZE_BYTES,
     L"if  you know how many bytes represents size please enter that number of bytes  here.\n its optional Field .you can leave it ifyou  don't know."},
    {IDC_SETTING_HELP_INCLUDES_HEADER,
     L"check this checkbox if the size alkso includes the header size else leave it.\n its optional Field .you can leave it if you don't know."},
    {IDC_SETTING_HELP_HEADER_SIZE,
     L"please enter the header size in bytes here.\n its optional Field .you can leave it if you don't know."},
    {IDC_SETTING_HELP_SKIP,
     L"when we find the file signature you mentioned  above we can skip further file scanning by an amount you enter here.\n For example mp3 are generally greater then 2 mb .so you can enter 2097152 bytes here.\n its optional Field .you can leave it ."},
    {IDC_SETTING_HELP_APPROXIMATE, L"Enter approx file size here.\n its optional Field .you can leave it if you don't know."},
    {IDC_SETTING_HELP_CATEGORY, L"Enter the name of category you want to put these files under"},
};

constexpr UINT kHelpBitmap = 164;

}  // namespace

RawSettingDlg::RawSettingDlg(wizard::Services& services, HWND owner)
    : Dialog(IDD_RAW_SETTING, owner), m_services(services) {}

RawSettingDlg::~RawSettingDlg() { CloseTarget(); }

// Runs from both OnFinalDestroy and the destructor; resetting the handle makes the second call do
// nothing instead of closing it twice.
void RawSettingDlg::CloseTarget() {
    if (m_targetFile != INVALID_HANDLE_VALUE) CloseHandle(m_targetFile);
    m_targetFile = INVALID_HANDLE_VALUE;
}

BOOL RawSettingDlg::OnInitDialog() {
    SetText(m_services.settings.applicationTitle);
    m_tips.Create(m_hwnd);
    // One index runs through both loops: the 11 help buttons take slots 0 to 10 and the three
    // command buttons 11 to 13, so m_imageButtons needs at least 14 places.
    std::size_t next = 0;
    for (const HelpText& help : kHelpTexts) {
        ui::ImageButton& button = m_imageButtons[next++];
        button.Attach(Item(help.id));
        button.SetImage(kHelpBitmap);
        m_tips.Add(button.Handle(), help.text);
    }
    const struct {
        int id;
        UINT image;
        const wchar_t* tooltip;
    } buttons[] = {{IDOK, 166, L"OK"}, {IDC_SETTING_SAVE, 170, L"Save"}, {IDCANCEL, 179, L"Cancel"}};
    for (const auto& b : buttons) {
        ui::ImageButton& button = m_imageButtons[next++];
        button.Attach(Item(b.id));
        button.SetImage(b.image);
        m_tips.Add(button.Handle(), b.tooltip);
    }
    return TRUE;
}

void RawSettingDlg::OnFinalDestroy() { CloseTarget(); }

bool RawSettingDlg::PreTranslate(MSG& message) {
    // As on the pages: Enter presses nothing and Escape closes nothing.
    return message.message == WM_KEYDOWN && (message.wParam == VK_RETURN || message.wParam == VK_ESCAPE);
}

bool RawSettingDlg::OnButtonClicked(int id) {
    switch (id) {
    case IDC_SETTING_CHOOSE_TARGET: OnChooseTargetFile(); return true;
    case IDC_SETTING_SAVE: OnSaveEntry(); return true;
    case IDOK:
    // OK and Cancel differ only in the value returned. Each record was written when Save was
    // pressed, so neither adds nor takes back anything.
    case IDCANCEL: EndModal(id); return true;
    default: break;
    }
    for (const HelpText& help : kHelpTexts)
        if (help.id == id) {
            OnHelpButton(id);
            return true;
        }
    return Dialog::OnButtonClicked(id);
}

void RawSettingDlg::OnHelpButton(int id) {
    for (const HelpText& help : kHelpTexts)
        if (help.id == id) m_tips.Add(Item(id), help.text);
}

void RawSettingDlg::OnChooseTargetFile() {
    const auto choice = m_services.filePicker.SaveFile(m_hwnd, ui::IFilePicker::Request{});
    m_strTargetPath = choice ? choice->path : std::wstring();
    // The old handle must go before the new file is created: it shares nothing, so choosing the
    // same file again would fail against the dialog's own handle. CREATE_ALWAYS empties a file
    // that exists, so records are never added to those of an earlier session.
    CloseTarget();
    // Held without sharing: the page cannot load the file while records are being added.
    if (!m_strTargetPath.empty())
        m_targetFile = CreateFileW(m_strTargetPath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    // One test covers both ways of having no file: no path was chosen, or the file could not be
    // created.
    if (m_targetFile == INVALID_HANDLE_VALUE) {
        m_services.prompts.Plain(m_hwnd, L"file can not be created");
        return;
    }
    SetItemText(IDC_SETTING_TARGET, m_strTargetPath);
}

void RawSettingDlg::OnSaveEntry() {
    if (m_targetFile == INVALID_HANDLE_VALUE) {
        m_services.prompts.Information(m_hwnd, L"Select valid file to save the entries.");
        return;
    }
    // The length before the write serves twice: BuildSettingRecord receives it, and a failed write
    // is rolled back to it.
    LARGE_INTEGER length{};
    if (!GetFileSizeEx(m_targetFile, &length)) length.QuadPart = 0;
    RawSettingTexts texts;
    // The fields are passed on as typed, numbers included; turning them into values and refusing
    // bad ones is left to BuildSettingRecord.
    texts.extension = WideToUtf16(ItemText(IDC_SETTING_EXTENSION));
    texts.startSignature = WideToUtf16(ItemText(IDC_SETTING_START));
    texts.startOffset = WideToUtf16(ItemText(IDC_SETTING_START_OFFSET));
    texts.endSignature = WideToUtf16(ItemText(IDC_SETTING_END));
    texts.sizeFieldOffset = WideToUtf16(ItemText(IDC_SETTING_SIZE_OFFSET));
    texts.sizeFieldBytes = WideToUtf16(ItemText(IDC_SETTING_SIZE_BYTES));
    texts.sizeIncludesHeader = IsChecked(IDC_SETTING_INCLUDES_HEADER);
    texts.headerSize = WideToUtf16(ItemText(IDC_SETTING_HEADER_SIZE));
    texts.skipSize = WideToUtf16(ItemText(IDC_SETTING_SKIP));
    texts.approximateSize = WideToUtf16(ItemText(IDC_SETTING_APPROXIMATE));
    texts.category = WideToUtf16(ItemText(IDC_SETTING_CATEGORY));
    RawSignatureSetting record;
    const std::u16string refusal = BuildSettingRecord(texts, static_cast<std::uint64_t>(length.QuadPart), record);
    // An empty refusal means the record was built. Otherwise the text is shown, nothing has been
    // written, and the fields keep their contents for correction.
    if (!refusal.empty()) {
        m_services.prompts.Information(m_hwnd, Utf16ToWide(refusal));
        return;
    }
    std::uint8_t bytes[kSettingRecordSize];
    EncodeSetting(record, bytes);
    LARGE_INTEGER end{};
    DWORD written = 0;
    // Moves to the end first, so each record is appended. The count is compared as well, because a
    // write can succeed with fewer bytes than asked for.
    if (!SetFilePointerEx(m_targetFile, LARGE_INTEGER{}, &end, FILE_END) ||
        !WriteFile(m_targetFile, bytes, static_cast<DWORD>(sizeof bytes), &written, nullptr) || written != sizeof bytes) {
        // A record written in part would shift every later one: the file goes back to its length.
        SetFilePointerEx(m_targetFile, length, nullptr, FILE_BEGIN);
        // SetEndOfFile cuts at the current position, so the move back to the old length has to
        // come first. A file of two whole records is again exactly two records long.
        SetEndOfFile(m_targetFile);
        m_services.prompts.Information(m_hwnd, L"The entry could not be written.");
        return;
    }
    m_services.prompts.Information(m_hwnd, L"everything initialized well.....");
}

}  // namespace vanterra::raw
