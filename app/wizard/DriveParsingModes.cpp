/*
 * Runs the page where the user picks a standard or advanced partition search, or first saves the
 * whole disk to an image file. A search copies the page's choices into a new PopulateDriveDlg and
 * hides this page. An export opens a reader and an output file on the page's thread, then a
 * WorkerJob copies between them and posts progress and a done message back. Reader, file, poster
 * and sector count are shared with that worker, so they must stay untouched until the done
 * message, which leads through OnExportDone to CleanUpExport.
 */
#include "app/wizard/DriveParsingModes.h"

#include <commctrl.h>

#include "app/res/PartitionSearchIds.h"
#include "app/ui/Messages.h"
#include "app/wizard/PopulateDriveDlg.h"
#include "app/wizard/VhdInputDialog.h"
#include "engine/base/NumberText.h"
#include "engine/base/Utf16.h"
#include "engine/disk/BuildDiskReader.h"
#include "engine/disk/VolumeChoice.h"

namespace vanterra::wizard {
namespace {

constexpr wchar_t kDiskSpaceReminder[] = L"Make sure you have sufficient disk space at saving location of Image File";

std::wstring Wide(std::u16string_view text) { return Utf16ToWide(text); }

}  // namespace

DriveParsingModes::DriveParsingModes(CBrindleApp& app, Services& services, VhdInputDialog& imagePage)
    : WizardPage(IDD_PARTITION_SEARCH_PAGE, app, services, imagePage.Handle()) {}

// Members would otherwise be destroyed in their declaration order reversed, so the order is forced
// here. Resetting the job stops the worker and waits for it while pumping messages.
DriveParsingModes::~DriveParsingModes() {
    // The worker uses the file, the poster and the application's reader: it ends first.
    m_job.reset();
    m_poster.reset();
}

BOOL DriveParsingModes::OnInitDialog() {
    SetUpPage();
    AddImageButton(IDC_SEARCH_NEXT, ImageButtonKind::Next);
    AddImageButton(IDC_SEARCH_BACK, ImageButtonKind::Back);
    AddImageButton(IDC_SEARCH_STOP, ImageButtonKind::Stop);
    m_progress.Attach(Item(IDC_SEARCH_PROGRESS));
    ShowWholeTextOnHover(IDC_SEARCH_STATUS);

    ShowItem(IDC_SEARCH_PROGRESS, false);
    ShowItem(IDC_SEARCH_STOP, false);

    SetChecked(IDC_SEARCH_SAVE_DISK_IMAGE, false);
    m_services.prompts.Information(m_hwnd, kDiskSpaceReminder);
    // The box was just cleared, so the save button starts disabled; OnBnClickedSaveDiskImage keeps
    // the two in step afterwards.
    EnableItem(IDC_SEARCH_SAVE_IMAGE, IsChecked(IDC_SEARCH_SAVE_DISK_IMAGE));

    for (int id : {IDC_SEARCH_START_LABEL, IDC_SEARCH_END_LABEL, IDC_SEARCH_START, IDC_SEARCH_END}) EnableItem(id, false);

    // The size the user left on the image page; the exact sectors when it is still the text
    // the page showed, so a disk that is not a whole number of megabytes keeps its tail.
    const ImageChoice& choice = m_app.m_imageChoice;
    // Stored in the shared state because OnBnClickedSaveImage later needs it to work out how many
    // sectors to export.
    m_app.m_nDiskSizeSectors =
        EnteredDiskSizeSectors(choice.m_strSizeText, choice.m_strShownSizeText, choice.m_nExactSectors);

    m_strImagePath = Wide(choice.m_strPath);
    SetItemText(IDC_SEARCH_DRIVE, m_strImagePath);

    SetItemText(IDC_SEARCH_START, L"0");
    SetItemText(IDC_SEARCH_END, L"0");
    // The standard search is the starting choice, and the two options that go with the advanced
    // one start disabled to match.
    SetChecked(IDC_SEARCH_STANDARD, true);
    SetChecked(IDC_SEARCH_ADVANCE, false);
    EnableItem(IDC_SEARCH_KEEP_SIZE, false);
    EnableItem(IDC_SEARCH_CUSTOM, false);
    return TRUE;
}

bool DriveParsingModes::OnButtonClicked(int id) {
    switch (id) {
    case IDC_SEARCH_STANDARD: OnBnClickedRadioStandardScan(); return true;
    case IDC_SEARCH_ADVANCE: OnBnClickedRadioAdvanceScan(); return true;
    case IDC_SEARCH_CUSTOM: OnBnClickedCustomSetting(); return true;
    case IDC_SEARCH_NEXT: OnBnClickedNext(); return true;
    case IDC_SEARCH_STANDARD_SCAN: OnBnClickedStandardScan(); return true;
    case IDC_SEARCH_ADVANCED_SCAN: OnBnClickedAdvancedScan(); return true;
    case IDC_SEARCH_BACK: OnBack(); return true;
    case IDC_SEARCH_SAVE_DISK_IMAGE: OnBnClickedSaveDiskImage(); return true;
    case IDC_SEARCH_SAVE_IMAGE: OnBnClickedSaveImage(); return true;
    case IDC_SEARCH_STOP: OnBnClickedStop(); return true;
    default: return WizardPage::OnButtonClicked(id);
    }
}

// The two choices are kept exclusive by setting both by hand. Disabling the advanced options does
// not clear them, so their check marks survive a change of choice and back.
void DriveParsingModes::OnBnClickedRadioStandardScan() {
    SetChecked(IDC_SEARCH_STANDARD, true);
    SetChecked(IDC_SEARCH_ADVANCE, false);
    EnableItem(IDC_SEARCH_KEEP_SIZE, false);
    EnableItem(IDC_SEARCH_CUSTOM, false);
}

void DriveParsingModes::OnBnClickedRadioAdvanceScan() {
    SetChecked(IDC_SEARCH_ADVANCE, true);
    SetChecked(IDC_SEARCH_STANDARD, false);
    EnableItem(IDC_SEARCH_KEEP_SIZE, true);
    EnableItem(IDC_SEARCH_CUSTOM, true);
}

// The range fields follow the check mark alone; their text is kept when they are disabled.
void DriveParsingModes::OnBnClickedCustomSetting() {
    const bool on = IsChecked(IDC_SEARCH_CUSTOM);
    for (int id : {IDC_SEARCH_START_LABEL, IDC_SEARCH_END_LABEL, IDC_SEARCH_START, IDC_SEARCH_END}) EnableItem(id, on);
}

// Next runs the search whose choice is marked, while the two scan buttons start theirs directly,
// whatever is marked.
void DriveParsingModes::OnBnClickedNext() {
    if (IsChecked(IDC_SEARCH_STANDARD))
        OnBnClickedStandardScan();
    else
        OnBnClickedAdvancedScan();
}

void DriveParsingModes::OnBnClickedStandardScan() { CreateVolumeListPage(DiscoveryMode::Standard); }
void DriveParsingModes::OnBnClickedAdvancedScan() { CreateVolumeListPage(DiscoveryMode::Advanced); }

// Both searches come through here and differ in the mode passed on and in the kind of box shown on
// failure. The new page's fields are filled before its window is created, so its set-up can
// already read them.
void DriveParsingModes::CreateVolumeListPage(DiscoveryMode discoveryMode) {
    auto page = std::make_unique<PopulateDriveDlg>(m_app, m_services, *this);
    page->m_strImagePath = m_strImagePath;
    page->m_bKeepVolumeSize = IsChecked(IDC_SEARCH_KEEP_SIZE) ? 1 : 0;
    page->m_nDiscoveryMode = discoveryMode;
    page->m_bGptFormat = IsChecked(IDC_SEARCH_GPT) ? 1 : 0;
    // The boxes are read whether or not they are enabled.
    if (IsChecked(IDC_SEARCH_CUSTOM)) {
        const std::int64_t start = ParseLeadingInteger(WideToUtf16(ItemText(IDC_SEARCH_START)));
        const std::int64_t end = ParseLeadingInteger(WideToUtf16(ItemText(IDC_SEARCH_END)));
        // Start and end are passed on as a pair or not at all: 100 and 200 are both copied, while
        // an end of -1 leaves the new page's own defaults for both. An end of 0 is passed on too.
        if (end >= 0) {
            page->m_nCustomStartSector = start;
            page->m_nCustomEndSector = end;
        }
    }
    // The new page is shown before this one is hidden, so one of them stays on screen. If creation
    // fails, this page remains visible and usable.
    if (auto* created = Dialog::CreateOwned(std::move(page), m_hwnd)) {
        created->Show(SW_SHOW);
        Show(SW_HIDE);
        return;
    }
    if (discoveryMode == DiscoveryMode::Standard)
        m_services.prompts.Information(m_hwnd, L"error creating PopulateDriveDlgptr");
    else
        m_services.prompts.Plain(m_hwnd, L"error creating PopulateDriveDlgptr");
}

// Returns once the worker has ended. Wait pumps messages, so the export's done message may be
// handled, and its boxes shown, before this returns. The job object itself is kept.
void DriveParsingModes::StopAndWaitForJobs() {
    if (!m_job) return;
    m_job->Stop();
    m_job->Wait();
}

// ---- the whole-disk export ----

void DriveParsingModes::OnBnClickedSaveDiskImage() {
    m_services.prompts.Information(m_hwnd, kDiskSpaceReminder);
    EnableItem(IDC_SEARCH_SAVE_IMAGE, IsChecked(IDC_SEARCH_SAVE_DISK_IMAGE));
}

// Locks the ways to leave the page or start a second export while one runs; Stop is not among
// them.
void DriveParsingModes::EnableExportControls(bool enable) const {
    for (int id : {IDC_SEARCH_NEXT, IDC_SEARCH_BACK, IDC_SEARCH_SAVE_IMAGE, IDC_SEARCH_SAVE_DISK_IMAGE})
        EnableItem(id, enable);
}

// Prepares the export on the page's thread and leaves only the copying to the worker. Leaving the
// folder choice empty changes nothing. Once the controls are disabled, each early exit has to go
// through CleanUpExport, or the page would stay locked.
void DriveParsingModes::OnBnClickedSaveImage() {
    if (ExportRunning()) return;
    const auto folder = m_services.folderPicker.PickFolder(m_hwnd, L"Please select the folder.");
    if (!folder || folder->empty()) return;

    const std::u16string folder16 = WideToUtf16(*folder);
    const std::u16string image16 = WideToUtf16(m_strImagePath);
    // A provisional path, shown while the export is being prepared; the path that CreateExportFile
    // really used replaces it below.
    m_strOutputPath = Wide(MakeExportPath(folder16, image16, 0));
    SetItemText(IDC_SEARCH_OUTPUT_PATH, m_strOutputPath);

    // Every image kind is exported through its own reader, opened read-only.
    m_app.DropReader();
    m_app.m_pDiskReader =
        BuildDiskReader(m_app.m_imageChoice.ReaderChoice(m_app.m_nImagePageId), &m_services.readerMessages);
    // Nothing is disabled or flagged yet, so a plain return is enough here.
    if (!m_app.m_pDiskReader) {
        m_services.prompts.Information(nullptr, L"Information lost, please click Back button and parse again");
        return;
    }
    EnableExportControls(false);
    m_app.m_bSavingImage = 1;
    // A reader that cannot be opened ends the export without a word.
    if (!m_app.m_pDiskReader->Open(image16)) return CleanUpExport();
    m_app.m_nTotalSectors = m_app.m_pDiskReader->TotalSectors();
    // Needs the opened reader, and takes in the size entered on the image page. The worker and the
    // closing text both use this stored count.
    m_nExportSectors = ExportSectorCount(*m_app.m_pDiskReader, m_app.m_nDiskSizeSectors);

    // The output leaves the image's holes as holes: it needs room for what the image stores,
    // not for the size it claims.
    auto made = CreateExportFile(m_services.exportFiles, folder16, image16,
                                 ExportRoomBytes(*m_app.m_pDiskReader, m_nExportSectors));
    if (made.outcome != ExportFileOutcome::Made) {
        m_services.prompts.Information(m_hwnd, Wide(made.outcome == ExportFileOutcome::NoSpace ? kInsufficientSpaceText
                                                                                               : kFileCannotBeCreatedText));
        return CleanUpExport();
    }
    // The page owns the file during the export; the worker just borrows it through a reference.
    m_exportFile = std::move(made.file);
    m_strOutputPath = Wide(made.path);
    SetItemText(IDC_SEARCH_OUTPUT_PATH, m_strOutputPath);

    ShowItem(IDC_SEARCH_PROGRESS, true);
    ShowItem(IDC_SEARCH_STOP, true);
    // An empty range until the worker posts the real one, which OnMessage then applies.
    m_progress.SetRange32(0, 0);
    m_progress.SetPos(0);
    m_poster = std::make_unique<ui::ProgressPoster>(m_hwnd, Item(IDC_SEARCH_STATUS));
    m_job = std::make_unique<ui::WorkerJob>(m_hwnd, WM_EXPORT_DONE);
    // Started last, since the worker uses the reader, count, file and poster at once. A new
    // WorkerJob has no thread yet, so Start cannot refuse.
    m_job->Start([this](Job& job) { return SaveDiskImageThread(job); });
}

LPARAM DriveParsingModes::SaveDiskImageThread(Job& job) {
    // Touches no window: progress and status are posted, the outcome comes with the done
    // message.
    m_outcome = ExportDisk(*m_app.m_pDiskReader, m_nExportSectors, *m_exportFile, m_poster.get(), m_poster.get(), job);
    return static_cast<LPARAM>(m_outcome.kind);
}

// Runs on the page's thread and is where the worker's posted messages reach the controls. For a
// range, wParam is the lower and lParam the upper limit.
bool DriveParsingModes::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (message) {
    case ui::WM_PROGRESS_RANGE:
        m_progress.SetRange32(static_cast<int>(wParam), static_cast<int>(lParam));
        result = 0;
        return true;
    case ui::WM_PROGRESS_POS:
        m_progress.SetPos(static_cast<int>(wParam));
        result = 0;
        return true;
    case WM_EXPORT_DONE:
        result = 0;
        // Goes with AskHoldingJob: a done message that is deferred here is not acted on yet, so
        // the reader and file are not torn down underneath an open question.
        if (DeferWhileAsking(message, wParam, lParam)) return true;
        // The outcome travelled as WPARAM, which is unsigned, so it is cast back before the
        // comparison with -1. When the work threw, ExportDisk returned no outcome, and the export
        // is treated as stopped with error code 0.
        if (static_cast<LPARAM>(wParam) == ui::WorkerJob::kFailed)
            OnExportDone(ExportOutcome::Kind::Stopped, 0);
        else
            OnExportDone(m_outcome.kind, m_outcome.errorCode);
        return true;
    default:
        return false;
    }
}

void DriveParsingModes::OnExportDone(ExportOutcome::Kind kind, std::uint32_t errorCode) {
    // Flushed first, so that progress text still waiting cannot overwrite the final status set
    // below.
    if (m_poster) m_poster->Flush();
    // What was written stays on disk, under its name; nothing calls a partial file saved.
    m_exportFile.reset();
    if (kind == ExportOutcome::Kind::Stopped || kind == ExportOutcome::Kind::WriteFailed) {
        // The count is in sectors and the text needs bytes: 2,048 sectors make 1,048,576 bytes.
        const std::wstring unfinished = Wide(ExportUnfinishedText(kind == ExportOutcome::Kind::Stopped,
                                                                  m_outcome.bytesWritten, m_nExportSectors * 512));
        SetItemText(IDC_SEARCH_STATUS, unfinished);
        // After Yes to the close question the program ends without a further box.
        if (!Closing()) {
            m_services.prompts.Information(
                m_hwnd, kind == ExportOutcome::Kind::Stopped ? unfinished
                                                             : Wide(ExportWriteFailureText(errorCode)) + L"\n" + unfinished);
        }
    }
    // Comes after the box, so the export controls stay disabled until the user has answered it.
    CleanUpExport();
}

// The shared end of every export that got past building its reader, whether it failed early or ran
// to its end. It drops the reader, so the worker must be done with it: either it was never started
// or its done message has come.
void DriveParsingModes::CleanUpExport() {
    m_app.DropReader();
    ShowItem(IDC_SEARCH_PROGRESS, false);
    ShowItem(IDC_SEARCH_STOP, false);
    EnableExportControls(true);
    m_app.m_bSavingImage = 0;
}

// Yes only asks the worker to stop; the clean-up follows when its done message is handled. If the
// export ended while the question was open, the request finds no work left to stop.
void DriveParsingModes::OnBnClickedStop() {
    if (!AskHoldingJob([this] { return m_services.prompts.Question(m_hwnd, L"Are you sure to stop the running process?"); }))
        return;
    if (m_job) m_job->Stop();
}

}  // namespace vanterra::wizard
