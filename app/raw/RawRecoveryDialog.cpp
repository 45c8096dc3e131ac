/*
 * Runs the raw-recovery page: it loads file signatures, scans a volume for them on a worker
 * thread, and saves the files ticked in the result tree. OnParse prepares a fresh carver and a
 * reader, StartCarve hands them to the worker, and OnSave later gives the ticked entries to the
 * same worker. Both jobs end in OnJobDone, which uses m_job to tell them apart. While m_job is not
 * None, the worker uses the carver, so the window's handlers must not replace it. The tree's item
 * keys are indices into the carver's entries, which ties each tree to the carver that filled it.
 */
#include "app/raw/RawRecoveryDialog.h"

#include <utility>

#include "app/raw/RawSettingDlg.h"
#include "app/res/RawRecoveryIds.h"
#include "app/res/VolumeListIds.h"
#include "app/ui/Messages.h"
#include "engine/base/NumberText.h"
#include "engine/base/Utf16.h"
#include "engine/raw/CarvedFileSaver.h"
#include "engine/raw/RawSettingsLoader.h"

namespace vanterra::raw {
namespace {

constexpr wchar_t kProcessingDone[] = L"Processing done";
constexpr wchar_t kProcessing[] = L"Processing.....";
constexpr wchar_t kNotValidFile[] = L"Please select a valid file..";
constexpr char16_t kBlankRecordStatus[] = u"Record %lld: its starting signature matches blank space.";
constexpr char16_t kHitLimitMet[] =
    u"The scan ended early: it found %lld files, the most one scan lists. The list holds the files found "
    u"before byte %lld of the volume; the rest was not scanned.";
constexpr char16_t kHitLimitStatus[] = u"Scan ended at the limit of %lld found files";
constexpr char16_t kDiskFull[] =
    u"The output disk is full. The save stopped with %lld file(s) saved; the rest were not written.";
constexpr char16_t kReadErrors[] = u"Some sectors could not be read and were scanned as zeros: %lld bytes.";

std::wstring Wide(std::u16string_view text) { return Utf16ToWide(text); }

// The folder of the program's own file, up to and including its last "\".
std::wstring ProgramFolder() {
    wchar_t path[512] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, 512);
    // A length of 512 means the path was cut off. The folder is then empty, and the settings name
    // is used without one.
    std::wstring folder(path, length < 512 ? length : 0);
    const std::size_t slash = folder.rfind(L'\\');
    return slash == std::wstring::npos ? std::wstring() : folder.substr(0, slash + 1);
}

std::wstring FullPath(const std::wstring& path) {
    wchar_t full[MAX_PATH * 4] = {};
    const DWORD length = GetFullPathNameW(path.c_str(), MAX_PATH * 4, full, nullptr);
    // When the buffer is too small, the call returns the size it needs, which fails the second
    // test; the path then comes back as it was given.
    return length > 0 && length < MAX_PATH * 4 ? std::wstring(full, length) : path;
}

// Compares the full forms without regard to case, so "C:\Tools\.\FileSetting.txt" and
// "c:\tools\filesetting.txt" count as one file. Only the text is compared; the files need not
// exist.
bool SamePath(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(FullPath(a).c_str(), -1, FullPath(b).c_str(), -1, TRUE) == CSTR_EQUAL;
}

}  // namespace

// The owner may be null; OnParse then does nothing. The base class is initialised before m_owner
// takes the pointer, so owner->Window() is still valid in its argument.
RawRecoveryDialog::RawRecoveryDialog(wizard::CBrindleApp& app, wizard::Services& services,
                                     std::unique_ptr<RawPageOwner> owner)
    : JobPage(IDD_RAW_RECOVERY_PAGE, app, services, owner ? owner->Window() : nullptr),
      m_owner(std::move(owner)),
      m_outputFolder(SystemOutputFolder()) {
    // The shell's icons initialise COM on this thread first.
    m_nFolderIconIndex = m_icons.GetFolderIconIndex();
}

RawRecoveryDialog::~RawRecoveryDialog() {
    // The worker uses the engine, the tree sink and the poster: it ends before any of them.
    m_pWorkerThread.reset();
    // StartCarve gave the carver the poster's address, so the carver goes before the poster.
    m_pCarver.reset();
    m_poster.reset();
}

// ---- opening ----

BOOL RawRecoveryDialog::OnInitDialog() {
    SetUpPage();
    m_tree.InitTree(Item(IDC_RAW_TREE));
    m_tree.SetImageList(m_icons.GetSystemImageList());
    AddPageButton(m_parseButton, IDC_RAW_PARSE, 167, L"Parse");
    AddPageButton(m_settingButton, IDC_RAW_SETTING, 172, L"Setting");
    AddImageButton(IDC_RAW_BACK, ImageButtonKind::Back);
    AddPageButton(m_saveButton, IDC_RAW_SAVE, 170, L"Save");
    AddPageButton(m_pauseButton, IDC_RAW_PAUSE, 168, L"Pause");
    AddPageButton(m_resumeButton, IDC_RAW_RESUME, 169, L"Resume");
    AddPageButton(m_stopButton, IDC_RAW_STOP, 174, L"Stop");

    m_strSettingsPath = ProgramFolder() + kDefaultSettingsName;
    // The path box starts with the default file while the default box is ticked too; OnParse
    // compares the two paths so that the file is not loaded twice.
    SetItemText(IDC_RAW_SETTINGS_PATH, m_strSettingsPath);

    m_list.Attach(Item(IDC_RAW_LIST));
    m_list.InsertColumn(0, L"File(s) List", 300);
    m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_INFOTIP);
    m_progress.Attach(Item(IDC_RAW_PROGRESS));
    ShowWholeTextOnHover(IDC_RAW_STATUS);

    SetChecked(IDC_RAW_LOAD_DEFAULT, true);
    ShowJobControls(false);
    SetStatus(L"Please select parse button to scan the default file.");

    // The poster and the worker need the page's window handle, so they are made here and not in
    // the constructor.
    m_poster = std::make_unique<ui::ProgressPoster>(m_hwnd, Item(IDC_RAW_STATUS));
    m_pWorkerThread = std::make_unique<ui::WorkerJob>(m_hwnd, WM_RAW_JOB_DONE);
    return TRUE;
}

// ---- commands and messages ----

bool RawRecoveryDialog::OnButtonClicked(int id) {
    switch (id) {
    case IDC_RAW_PARSE: OnParse(); return true;
    case IDC_RAW_CHOOSE_SETTINGS: OnChooseSettingsFile(); return true;
    case IDC_RAW_SETTING: OnSetting(); return true;
    case IDC_RAW_STOP: OnBnClickedStop(); return true;
    case IDC_RAW_PAUSE: OnBnClickedPause(); return true;
    case IDC_RAW_RESUME: OnBnClickedResume(); return true;
    case IDC_RAW_BROWSE: OnBrowseFolder(); return true;
    case IDC_RAW_SAVE: OnSave(); return true;
    case IDC_RAW_BACK: OnBack(); return true;
    default: return JobPage::OnButtonClicked(id);
    }
}

bool RawRecoveryDialog::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (message) {
    case ui::WM_PROGRESS_POS: OnProgressPos(wParam); break;
    case ui::WM_PROGRESS_RANGE: OnProgressRange(wParam, lParam); break;
    case ui::WM_TREE_ITEM_CLICKED: result = OnTreeItemClicked(wParam, lParam); return true;
    case WM_RAW_JOB_DONE: OnJobDone(wParam); break;
    default: return false;
    }
    // The messages that break out of the switch share the answer 0; a tree click has returned its
    // own result already.
    result = 0;
    return true;
}

void RawRecoveryDialog::OnProgressPos(WPARAM position) { m_progress.SetPos(static_cast<int>(position)); }

void RawRecoveryDialog::OnProgressRange(WPARAM low, LPARAM high) {
    m_progress.SetRange32(static_cast<int>(low), static_cast<int>(high));
}

void RawRecoveryDialog::SetStatus(const std::wstring& text) const { SetItemText(IDC_RAW_STATUS, text); }

bool RawRecoveryDialog::Busy() const { return m_job != JobKind::None; }

void RawRecoveryDialog::EnableWhileIdle(bool enable) const {
    for (int id : {IDC_RAW_PARSE, IDC_RAW_LOAD_DEFAULT, IDC_RAW_SETTING, IDC_RAW_SAVE, IDC_RAW_BACK})
        EnableItem(id, enable);
}

void RawRecoveryDialog::ShowJobControls(bool show) const {
    for (int id : {IDC_RAW_PROGRESS, IDC_RAW_PAUSE, IDC_RAW_RESUME, IDC_RAW_STOP}) ShowItem(id, show);
}

// ---- loading ----

bool RawRecoveryDialog::LoadInto(const std::wstring& path, bool userFile) {
    // The page holds one settings file at a time, so the previous one is closed first, even when
    // the new path is empty.
    m_settingsFile.Close();
    if (path.empty()) return false;
    if (!m_settingsFile.Open(path)) {
        // A default file that is not there is passed over.
        if (userFile) m_services.prompts.Information(m_hwnd, L"Cannot open the selected file");
        return false;
    }
    SetStatus(kProcessing);
    // The carver must exist by now: OnParse makes it before either load. The default file and the
    // user's file go into the same carver.
    const SettingsFileCheck check = LoadSettingsInto(m_settingsFile, *m_pCarver);
    if (check.ok) return true;
    m_services.prompts.Information(m_hwnd, kNotValidFile);
    // A negative badRecord points at no single record, and m_badRecordStatus stays empty.
    // Otherwise the text is kept for EndParseEarly, because the status line is written again
    // there.
    if (check.badRecord >= 0)
        m_badRecordStatus = Wide(FormatText(check.blankStart ? kBlankRecordStatus : kBadRecordStatus, {check.badRecord}));
    return false;
}

bool RawRecoveryDialog::LoadDefaultSettings(const std::wstring& path) { return LoadInto(path, false); }

bool RawRecoveryDialog::LoadSettingsFile(const std::wstring& path) { return LoadInto(path, true); }

// ---- carving ----

void RawRecoveryDialog::EndParseEarly() {
    EnableWhileIdle(true);
    // A settings file refused for one of its records says which.
    SetStatus(m_badRecordStatus.empty() ? std::wstring(kProcessingDone) : m_badRecordStatus);
    ShowJobControls(false);
}

void RawRecoveryDialog::OnParse() {
    if (Busy() || !m_owner) return;
    ShowJobControls(true);
    // A new engine and a new tree for each Parse: nothing of an earlier carve is mixed in.
    m_pCarver = std::make_unique<myJpg>();
    // The old items' keys index the old carver's entries; left in place, they would make Save pick
    // other files from the new one.
    m_tree.DeleteAllTreeItems();
    m_list.DeleteAllItems();
    m_badRecordStatus.clear();

    const bool defaultLoaded = IsChecked(IDC_RAW_LOAD_DEFAULT) && LoadDefaultSettings(m_strSettingsPath);
    const std::wstring userPath = ItemText(IDC_RAW_SETTINGS_PATH);
    // An empty box leaves just the default types. The same path is skipped only if the default
    // file did load; if it did not, it is tried again as the user's own choice, and a missing file
    // is then reported. A user file that fails ends Parse, even with the default types loaded.
    if (!userPath.empty() && !(defaultLoaded && SamePath(userPath, m_strSettingsPath)) && !LoadSettingsFile(userPath)) {
        EndParseEarly();
        return;
    }
    // Reached without any message when the default file is unticked or missing and the path box is
    // empty.
    if (m_pCarver->FileTypeCount() == 0) {
        m_services.prompts.Plain(m_hwnd, L"enter the info file first..");
        EndParseEarly();
        return;
    }
    const VolumeInfo& volume = m_owner->Volume();
    if (ParseLeadingInteger(volume.m_strSize) == 0) {
        m_services.prompts.Plain(m_hwnd, L"zero size volume..");
        EndParseEarly();
        return;
    }
    // RebuildReader may replace the current reader, so the pointer is fetched only after it has
    // succeeded.
    readWriteInterface* reader = m_owner->RebuildReader() ? m_owner->Reader() : nullptr;
    if (!reader) {
        m_services.prompts.Information(m_hwnd, L"file not opened..");
        EndParseEarly();
        return;
    }
    m_pCarver->m_pReader = reader->View();
    // Turns the start sector into a byte offset with 512-byte sectors: sector 2048 gives 1048576.
    m_pCarver->m_pReader->m_nVolumeBase = volume.m_nStartSector * 512;
    m_pCarver->m_nBytesToScan = VolumeSizeBytes(volume);
    StartCarve();
}

void RawRecoveryDialog::StartCarve() {
    EnableWhileIdle(false);
    EnableItem(IDC_RAW_CHOOSE_SETTINGS, false);
    EnableItem(IDC_RAW_SETTINGS_PATH, false);
    // The worker gets the plain pointer, not the page. It stays valid because OnParse refuses to
    // run while a job is set and the destructor ends the worker before the carver.
    myJpg* carver = m_pCarver.get();
    carver->m_pTree = &m_tree;
    carver->m_hNotifyWnd = m_poster.get();
    carver->m_pIcons = &m_icons;
    // Set before the worker starts, so the page already counts as busy when the first message of
    // the job arrives.
    m_job = JobKind::Carve;
    StartWorker([carver](Job& job) -> LPARAM {
        // The job object is handed to the worker's function, so the carver can be linked to it
        // only here.
        carver->m_bStop = &job;
        return carver->CarveSignatures() ? 1 : 0;
    });
}

void RawRecoveryDialog::OnJobDone(WPARAM outcome) {
    // When the end is not taken here, the method leaves m_job alone and the page stays busy.
    if (!TakeJobEnd(WM_RAW_JOB_DONE, outcome, 0)) return;
    // Cleared before any message box opens, since a box runs its own message loop and the page
    // must already count as idle; kind keeps what ended.
    const JobKind kind = std::exchange(m_job, JobKind::None);
    // The engine's last tree calls are queued before this message; they are in the tree now.
    m_tree.FlushSink();
    // A page that is being left shows no end box and gets no controls back.
    if (LeavingAfterJob()) return;
    ShowJobControls(false);
    EnableWhileIdle(true);
    if (kind == JobKind::Carve) OnCarveDone(outcome == 1);
    if (kind == JobKind::Save) OnSaveDone();
}

void RawRecoveryDialog::OnCarveDone(bool tableMade) {
    // A stopped carve never calls its partial tree complete, nor does one that met the bound on
    // found files and so did not scan the whole volume. The status says the end before the box
    // comes, so no working text stands under it.
    const bool stopped = tableMade && StopRequested();
    // A negative offset means the limit on found files was not reached; otherwise it is the byte
    // at which the scan ended.
    const std::int64_t limitAt = m_pCarver ? m_pCarver->HitLimitOffset() : -1;
    const std::int64_t limit = m_pCarver ? m_pCarver->m_nMaxHits : 0;
    // The ends are tested in order of weight: a stop comes before the limit, and the limit before
    // the plain end. Only the plain end looks at tableMade to choose its text.
    if (stopped) {
        SetStatus(kCarveStoppedText);
        m_services.prompts.Plain(m_hwnd, kCarveStoppedText);
    } else if (limitAt >= 0) {
        SetStatus(Wide(FormatText(kHitLimitStatus, {limit})));
        m_services.prompts.Information(m_hwnd, Wide(FormatText(kHitLimitMet, {limit, limitAt})));
    } else {
        SetStatus(kProcessingDone);
        m_services.prompts.Plain(m_hwnd, tableMade ? L"done.." : L"not properly initialized");
    }
    // Told in addition to whichever end was shown above, since unreadable sectors can occur in
    // each of them.
    const std::uint64_t unread = m_pCarver ? m_pCarver->ReadErrorBytes() : 0;
    if (unread > 0) m_services.prompts.Information(m_hwnd, Wide(FormatText(kReadErrors, {unread})));
}

// ---- tree, list, files ----

LRESULT RawRecoveryDialog::OnTreeItemClicked(WPARAM, LPARAM item) {
    m_list.DeleteAllItems();
    const auto parent = reinterpret_cast<HTREEITEM>(item);
    if (!parent) return 0;
    // Found files carry their entry's key; the root and the category nodes carry none.
    for (HTREEITEM child = m_tree.GetChildItem(parent); child; child = m_tree.GetNextSiblingItem(child)) {
        const std::int64_t key = m_tree.GetItemKey(child);
        if (key == kNoEntryKey) continue;
        const int row = m_list.InsertItem(m_list.Count(), m_tree.GetTreeItemText(child));
        // The row keeps the entry's key beside the text, so it can be traced back to the carver's
        // entry.
        m_list.SetItemData(row, static_cast<LPARAM>(key));
    }
    return 0;
}

void RawRecoveryDialog::OnSetting() {
    if (Busy()) return;
    RawSettingDlg editor(m_services, m_hwnd);
    editor.RunModal();
}

void RawRecoveryDialog::OnChooseSettingsFile() {
    if (Busy()) return;
    const auto choice = m_services.filePicker.OpenFile(m_hwnd, ui::IFilePicker::Request{});
    // Cancelling the picker empties the box, so the next Parse uses just the default file, if that
    // is ticked.
    SetItemText(IDC_RAW_SETTINGS_PATH, choice ? choice->path : std::wstring());
    m_settingsFile.Close();
}

void RawRecoveryDialog::OnBrowseFolder() {
    const auto folder = m_services.folderPicker.PickFolder(m_hwnd, L"Please choose a folder.");
    // Cancelling clears the folder as well; OnSave relies on this to see that no folder was
    // picked.
    m_strOutputFolder = folder ? *folder : std::wstring();
    SetItemText(IDC_RAW_OUTPUT_FOLDER, m_strOutputFolder);
}

// Walks the two levels below the root, categories and then files, and returns the carver's entry
// indices in tree order. Without a tree or a carver the result is empty, which OnSave answers with
// a prompt.
std::vector<std::size_t> RawRecoveryDialog::TickedEntries() const {
    std::vector<std::size_t> entries;
    const HTREEITEM root = m_tree.GetRootItem();
    if (!root || !m_pCarver) return entries;
    for (HTREEITEM category = m_tree.GetChildItem(root); category; category = m_tree.GetNextSiblingItem(category))
        for (HTREEITEM file = m_tree.GetChildItem(category); file; file = m_tree.GetNextSiblingItem(file)) {
            const std::int64_t key = m_tree.GetItemKey(file);
            if (key != kNoEntryKey && m_tree.GetItemCheck(file) != ui::ResultTree::kUnchecked)
                entries.push_back(static_cast<std::size_t>(key));
        }
    return entries;
}

void RawRecoveryDialog::OnSave() {
    if (Busy()) return;
    const std::vector<std::size_t> entries = TickedEntries();
    if (entries.empty()) {
        m_services.prompts.Information(m_hwnd, L"Please Select item from tree to save");
        return;
    }
    // Asks for the folder on every save, even if one was chosen with Browse before.
    OnBrowseFolder();
    if (m_strOutputFolder.empty()) return;
    myJpg* carver = m_pCarver.get();
    if (!carver || !carver->m_pReader) return;
    EnableWhileIdle(false);
    ShowJobControls(true);
    // From here until OnSaveDone the worker alone writes m_saved, so the window's thread reads it
    // only after the job has ended.
    m_saved.clear();
    const std::uint64_t total = CarvedBytes(*carver, entries);
    ui::ProgressPoster* poster = m_poster.get();
    poster->SetRange(0, static_cast<std::int64_t>(total));
    poster->SetPosition(0);
    const std::u16string folder = WideToUtf16(m_strOutputFolder);
    m_job = JobKind::Save;
    // The entries and the folder are captured as copies, because OnSave returns while the worker
    // is still running.
    StartWorker([this, carver, entries, folder, poster](Job& job) -> LPARAM {
        std::uint64_t written = 0;
        m_saved = SaveCarvedFiles(*carver, entries, *carver->m_pReader, *m_outputFolder, folder,
                                  [&](std::uint64_t bytes) {
                                      // Each call reports only the bytes since the last one, so
                                      // they are summed for the bar: 4096 and then 1024 put it at
                                      // 5120 of the total. The returned answer of the job is how
                                      // Stop reaches the save.
                                      written += bytes;
                                      poster->SetPosition(static_cast<std::int64_t>(written));
                                      return job.Continue();
                                  });
        return 0;
    });
}

void RawRecoveryDialog::OnSaveDone() {
    std::int64_t whole = 0;
    // Only files saved with the outcome Ok are counted; the others go to the list of incomplete
    // files.
    for (const SavedFile& file : m_saved) whole += file.outcome == SavedFile::Outcome::Ok ? 1 : 0;
    IncompleteFiles incomplete(kReportedPaths);
    for (const SavedFile& file : m_saved) incomplete.Add(file);
    // A stopped save, or one a full disk ended before the remaining files, is not called done;
    // the file it was writing is among the incomplete.
    const bool diskFull = !m_saved.empty() && m_saved.back().diskFull;
    if (StopRequested() || diskFull) {
        // If the disk filled up and Stop was pressed as well, the full disk is what gets reported.
        const std::u16string ended = FormatText(diskFull ? kDiskFull : kSaveStoppedText, {whole});
        SetStatus(Wide(ended));
        ReportSaveEnd(incomplete, ended);
        return;
    }
    SetStatus(Wide(FormatText(kSavedStatus, {whole})));
    ReportSaveEnd(incomplete);
}

// ---- the program's maker ----

const VolumeInfo& VolumeListRawOwner::Volume() const {
    // The method returns a reference, so with no volume selected it needs an object that outlives
    // the call.
    static const VolumeInfo none;
    return m_page.m_pSelectedVolume ? *m_page.m_pSelectedVolume : none;
}

bool VolumeListRawOwner::RebuildReader() {
    // Without an image chosen on the image page the current reader stays.
    if (m_app.m_nImagePageId != 142) return m_app.m_pDiskReader != nullptr;
    // Open runs on the reader that BuildReader leaves in the application, so the order matters: if
    // building fails, the pointer is not followed.
    return m_page.BuildReader() && m_app.m_pDiskReader->Open(WideToUtf16(m_page.m_strImagePath));
}

ui::Dialog* MakeRawRecoveryPage(wizard::CBrindleApp& app, wizard::Services& services, wizard::PopulateDriveDlg& owner) {
    auto page = std::make_unique<RawRecoveryDialog>(app, services, std::make_unique<VolumeListRawOwner>(owner, app));
    page->m_nOriginDialogId = IDD_VOLUME_LIST_PAGE;
    // The page object moves into CreateOwned, so its origin is set before this call; page is empty
    // afterwards.
    return ui::Dialog::CreateOwned(std::move(page), owner.Handle());
}

}  // namespace vanterra::raw
