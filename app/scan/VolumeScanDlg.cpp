#include "app/scan/VolumeScanDlg.h"

#include <climits>
#include <utility>

#include "app/res/VolumeScanIds.h"
#include "app/ui/Messages.h"
#include "engine/base/NumberText.h"
#include "engine/base/Utf16.h"
#include "engine/fs/ForwardingEntriesView.h"
#include "engine/fs/ParserChoice.h"
#include "engine/scan/NtfsScanOrders.h"

namespace vanterra::scan {
namespace {

constexpr wchar_t kNotValidDriveText[] = L"not a valid drive.";
constexpr wchar_t kNotValidDriveStatus[] = L"Not a valid Drive .Go back";
constexpr wchar_t kRestartText[] = L"Please Restart the program to rebegin necessary initialisation...";
constexpr char16_t kSaveQuestion[] =
    u"number of files found inside this folder = %lld .do u want to continue dumping these files..?";

std::wstring Wide(std::u16string_view text) { return Utf16ToWide(text); }

int ClampToInt(std::int64_t value) {
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

// A path from the saved folder as the walk gives it ("a/b"), with the system's separators.
std::wstring SourceAsPath(const std::u16string& source) {
    std::wstring path = Wide(source);
    for (wchar_t& c : path)
        if (c == L'/') c = L'\\';
    return path;
}

// The entries as the save reads them, telling the page when each file has been written.
class ReportingView final : public ForwardingEntriesView {
public:
    ReportingView(const EntriesView& inner, std::function<void()> afterFile)
        : ForwardingEntriesView(inner), m_afterFile(std::move(afterFile)) {}

    DumpResult Extract(std::int64_t key, OutputFolder& output, const std::u16string& folder,
                       std::u16string_view name) const override {
        DumpResult result = Inner().Extract(key, output, folder, name);
        m_afterFile();
        return result;
    }

private:
    std::function<void()> m_afterFile;
};

// The output folder as the save uses it: sub-folders are made through the page's own step.
class PageOutputFolder final : public OutputFolder {
public:
    PageOutputFolder(VolumeScanDlg& page, OutputFolder& files) : m_page(page), m_files(files) {}

    bool MakeFolder(const std::u16string& parent, std::u16string_view name, std::u16string& made) override {
        return m_page.MakeSubFolder(name, parent, made);
    }
    std::unique_ptr<OutputFile> MakeFile(const std::u16string& parent, std::u16string_view name,
                                           std::u16string& made) override {
        return m_files.MakeFile(parent, name, made);
    }
    bool Exists(const std::u16string& parent, std::u16string_view name) override {
        return m_files.Exists(parent, name);
    }

private:
    VolumeScanDlg& m_page;
    OutputFolder& m_files;
};

}  // namespace

VolumeScanDlg::VolumeScanDlg(wizard::CBrindleApp& app, wizard::Services& services,
                             std::unique_ptr<ScanPageOwner> owner)
    : WizardPage(IDD_VOLUME_SCAN_PAGE, app, services, owner ? owner->Window() : nullptr),
      m_owner(std::move(owner)),
      m_outputFolder(SystemOutputFolder()) {
    // The shell's icons initialise COM on this thread first.
    m_nFolderIconIndex = m_icons.GetFolderIconIndex();
}

VolumeScanDlg::~VolumeScanDlg() {
    // The worker uses the parser, the tree sink and the poster: it ends before any of them goes.
    if (m_pActiveParser) m_pActiveParser->m_bStop.RequestStop();
    m_pWorkerThread.reset();
    m_controller.SetView(nullptr);
    if (m_pNtfs && !m_ownNtfs) {
        // A borrowed parser stays with its owner; it must not point at this page any more.
        m_pNtfs->m_pTree = nullptr;
        m_pNtfs->m_hNotifyWnd = nullptr;
        m_pNtfs->m_pStatusWnd = nullptr;
        m_pNtfs->m_pIcons = nullptr;
    }
    m_pNtfs = nullptr;
    m_pActiveParser = nullptr;
    m_ownNtfs.reset();
    m_poster.reset();
}

// ---- opening ----

void VolumeScanDlg::AddPageButton(ui::ImageButton& button, int id, UINT image, const wchar_t* tooltip) {
    button.Attach(Item(id));
    button.SetImage(image);
    m_tips.Add(button.Handle(), tooltip);
}

BOOL VolumeScanDlg::OnInitDialog() {
    SetUpPage();
    AddPageButton(m_searchButton, IDC_SCAN_SEARCH, 171, L"Search");
    AddPageButton(m_saveButton, IDC_SCAN_SAVE, 170, L"Save");
    AddPageButton(m_pauseButton, IDC_SCAN_PAUSE, 168, L"Pause");
    AddPageButton(m_resumeButton, IDC_SCAN_RESUME, 169, L"Resume");
    AddImageButton(IDC_SCAN_STOP, ImageButtonKind::Stop);
    AddImageButton(IDC_SCAN_BACK, ImageButtonKind::Back);

    m_progress.Attach(Item(IDC_SCAN_PROGRESS));
    m_status.Attach(Item(IDC_SCAN_STATUS));
    m_editVolumeData.Attach(Item(IDC_SCAN_VOLUME_DATA));
    m_editSearch.Attach(Item(IDC_SCAN_SEARCH_TEXT));
    m_staticFileSize.Attach(Item(IDC_SCAN_FILE_SIZE));
    m_editOutputFolder.Attach(Item(IDC_SCAN_OUTPUT_FOLDER));
    m_comboTfs.Attach(Item(IDC_SCAN_CANDIDATES));
    m_comboSectorsPerCluster.Attach(Item(IDC_SCAN_SECTORS_PER_CLUSTER));
    m_comboHeapOffset.Attach(Item(IDC_SCAN_HEAP_OFFSET));

    m_bScanRunning = 1;

    m_tree.InitTree(Item(IDC_SCAN_TREE));
    m_tree.SetImageList(m_icons.GetSystemImageList());

    m_editOutputFolder.Show(SW_HIDE);
    EnableItem(IDC_SCAN_BACK, false);

    m_list.Attach(Item(IDC_SCAN_LIST));
    m_list.InsertColumn(0, L"File(s) List", 80);
    m_list.InsertColumn(1, L"Creation Time", 90);
    m_list.InsertColumn(2, L"Access Time", 90);
    m_list.InsertColumn(3, L"Modification Time", 90);
    m_list.InsertColumn(4, L"Size", 80);
    m_list.InsertColumn(5, L"Attribute", 70);
    m_list.SetExtendedStyle(m_list.ExtendedStyle() | LVS_EX_INFOTIP | LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES |
                            LVS_EX_GRIDLINES);
    m_list.Init();

    if (m_owner) {
        m_nScanMode = m_owner->ScanMode();
        if (m_nScanMode == kAdvancedMode) CopyAdvancedLists();
        const VolumeInfo& volume = m_owner->Volume();
        m_editVolumeData.SetText(Wide(volume.m_strLabel.empty() ? volume.m_strVolumeNumber : volume.m_strLabel));
    }

    m_poster = std::make_unique<ui::ProgressPoster>(m_hwnd, Item(IDC_SCAN_STATUS));
    m_pWorkerThread = std::make_unique<ui::WorkerJob>(m_hwnd, WM_SCAN_DONE);
    ChooseAndWireParser();
    return TRUE;
}

void VolumeScanDlg::CopyAdvancedLists() {
    const AdvancedChoiceLists lists = m_owner->AdvancedLists();
    const ui::ComboBox* copies[] = {&m_comboTfs, &m_comboSectorsPerCluster, &m_comboHeapOffset};
    for (std::size_t i = 0; i < lists.lists.size(); ++i) {
        copies[i]->ResetContent();
        for (const std::wstring& item : lists.lists[i].items) copies[i]->AddString(item);
        copies[i]->SetCurSel(lists.lists[i].selection);
    }
}

void VolumeScanDlg::ChooseAndWireParser() {
    if (!m_owner) return;
    const VolumeInfo& volume = m_owner->Volume();
    // Each parser's work item adds its kind here, with the reader test and its worker.
    if (vanterra::ChooseParser(volume.m_strFileSystem) == ParserKind::None) {
        m_services.prompts.Plain(m_hwnd, kNotValidDriveText);
        EnableItem(IDC_SCAN_BACK, true);
        SetStatus(kNotValidDriveStatus);
        return;
    }
    readWriteInterface* reader = m_owner->Reader();
    if (!reader) {
        m_services.prompts.Plain(m_hwnd, kRestartText);
        return;
    }
    SetStatus(L"ntfs partition selected....");
    if (m_nScanMode == kAdvancedMode) m_pNtfs = m_owner->BorrowedNtfs();
    if (!m_pNtfs) {
        m_ownNtfs = std::make_unique<ntfs>();
        m_pNtfs = m_ownNtfs.get();
    }
    m_pActiveParser = m_pNtfs;
    WireParser(*m_pNtfs, reader);
    switch (m_nScanMode) {
    case kStandardMode:
    case kDeepMode: NtfsScanThread(); break;
    case kAdvancedMode: NtfsAdvancedScanThread(); break;
    default: break;  // no worker for this mode: the page stays busy
    }
}

void VolumeScanDlg::WireParser(ParserBase& parser, readWriteInterface* reader) {
    parser.m_volumeInfo = m_owner->Volume();
    parser.m_pTree = &m_tree;
    parser.m_hNotifyWnd = m_poster.get();
    parser.m_pStatusWnd = m_poster.get();
    parser.m_pIcons = &m_icons;
    parser.m_pReader = reader;
}

// ---- workers ----

void VolumeScanDlg::StartJob(ui::WorkerJob::Work work) {
    // The view comes back when the job is done: until then the records are the worker's.
    m_controller.SetView(nullptr);
    m_bScanRunning = 1;
    m_bJobActive = m_pWorkerThread->Start(std::move(work));
}

void VolumeScanDlg::NtfsScanThread() {
    if (JobRunning()) return;
    ntfs* parser = m_pNtfs;
    readWriteInterface* reader = parser->m_pReader;
    const bool deep = m_nScanMode == kDeepMode;
    const std::u16string root = WideToUtf16(m_owner->RootName());
    m_bAdvancedRun = false;
    parser->m_bStop.Reset();
    StartJob([parser, reader, deep, root](Job&) -> LPARAM {
        if (deep)
            RunNtfsDeep(*parser, reader, root);
        else
            RunNtfsStandard(*parser, reader, root);
        return 0;
    });
}

VolumeScanDlg::AdvancedChoice VolumeScanDlg::ReadAdvancedChoice() const {
    AdvancedChoice choice;
    choice.candidate = m_comboTfs.CurSel();
    const int sectors = m_comboSectorsPerCluster.CurSel();
    if (sectors >= 0) choice.sectorsPerCluster = ParseLeadingInteger(WideToUtf16(m_comboSectorsPerCluster.ItemText(sectors)));
    return choice;
}

void VolumeScanDlg::NtfsAdvancedScanThread() {
    if (JobRunning()) return;
    ntfs* parser = m_pNtfs;
    const std::u16string root = WideToUtf16(m_owner->RootName());
    m_bAdvancedRun = true;
    parser->m_bStop.Reset();
    // The tree is emptied and gets its root again before the rebuild starts.
    m_controller.SetView(nullptr);
    parser->ResetTree(root);
    const AdvancedChoice choice = ReadAdvancedChoice();
    StartJob([parser, choice, root](Job&) -> LPARAM {
        RunNtfsRebuild(*parser, choice.candidate, choice.sectorsPerCluster, root);
        return 0;
    });
}

bool VolumeScanDlg::JobRunning() const { return m_bJobActive && m_pWorkerThread && m_pWorkerThread->Running(); }

void VolumeScanDlg::OnScanDone() {
    m_bJobActive = false;
    if (m_poster) m_poster->Flush();
    // The top level the parser inserted is queued before this message; it is in the tree now.
    m_tree.FlushSink();
    if (m_bLeaving) return;
    if (m_bBackPending) {
        m_bScanRunning = 0;
        WizardPage::OnBack();
        return;
    }
    m_controller.SetView(ActiveView());
    AddTopLevelPlaceholders();
    RestoreRecycleBinNames();
    EnableItem(IDC_SCAN_BACK, true);
    m_services.prompts.Information(m_hwnd, kCompletedText);
    SetStatus(L"Processing done...");
    if (!m_bAdvancedRun) ShowItem(IDC_SCAN_PROGRESS, false);
    for (int id : {IDC_SCAN_PAUSE, IDC_SCAN_RESUME, IDC_SCAN_STOP}) ShowItem(id, false);
    m_bScanRunning = 0;
}

void VolumeScanDlg::RestoreRecycleBinNames() {}

// ---- commands and messages ----

bool VolumeScanDlg::OnPageCommand(int id, int code, HWND) {
    if (code != BN_CLICKED) return false;
    switch (id) {
    case IDC_SCAN_PAUSE: OnBnClickedPause(); return true;
    case IDC_SCAN_RESUME: OnBnClickedResume(); return true;
    case IDC_SCAN_STOP: OnBnClickedStop(); return true;
    case IDC_SCAN_SAVE: OnBnClickedSave(); return true;
    case IDC_SCAN_BACK: OnBack(); return true;
    default: return false;
    }
}

LRESULT VolumeScanDlg::OnNotify(const NMHDR& header) {
    if (header.idFrom == IDC_SCAN_TREE) {
        switch (header.code) {
        case TVN_ITEMEXPANDINGW: return OnTvnItemexpandingTree(reinterpret_cast<const NMTREEVIEWW&>(header));
        case NM_DBLCLK: return OnNMDblclkTree();
        case TVN_KEYDOWN: return OnTvnKeydownTree();
        default: return 0;
        }
    }
    if (header.idFrom == IDC_SCAN_LIST && header.code == static_cast<UINT>(NM_CLICK))
        OnNMClickList(reinterpret_cast<const NMITEMACTIVATE&>(header));
    return 0;
}

bool VolumeScanDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (message) {
    case ui::WM_PROGRESS_POS: OnProgressPos(wParam); break;
    case ui::WM_PROGRESS_RANGE: OnProgressRange(wParam, lParam); break;
    case ui::WM_TREE_ITEM_CLICKED: result = OnTreeItemClicked(wParam, lParam); return true;
    case WM_SCAN_DONE: OnScanDone(); break;
    default: return false;
    }
    result = 0;
    return true;
}

void VolumeScanDlg::OnProgressPos(WPARAM position) { m_progress.SetPos(static_cast<int>(position)); }

void VolumeScanDlg::OnProgressRange(WPARAM low, LPARAM high) {
    m_progress.SetRange32(static_cast<int>(low), static_cast<int>(high));
}

void VolumeScanDlg::SetStatus(const std::wstring& text) const { SetItemText(IDC_SCAN_STATUS, text); }

void VolumeScanDlg::OnBnClickedPause() {
    // A pause holds the worker at its next check; it never freezes a thread from outside.
    if (!JobRunning()) return;
    m_pWorkerThread->Pause();
    if (m_pActiveParser) m_pActiveParser->m_bStop.Pause();
    SetStatus(L"Pause button pressed");
}

void VolumeScanDlg::OnBnClickedResume() {
    if (!JobRunning()) return;
    m_pWorkerThread->Resume();
    if (m_pActiveParser) m_pActiveParser->m_bStop.Resume();
    SetStatus(L"Resume button pressed");
}

void VolumeScanDlg::OnBnClickedStop() {
    if (!m_pActiveParser) return;
    // Also releases a pause; the worker goes on through its last steps to its done message.
    m_pActiveParser->m_bStop.RequestStop();
    if (JobRunning()) m_pWorkerThread->Stop();
    SetStatus(L"stop button pressed.Please wait for the process to be stopped.");
}

void VolumeScanDlg::StopAndWaitForJobs() {
    if (m_pActiveParser) m_pActiveParser->m_bStop.RequestStop();
    if (!m_pWorkerThread) return;
    m_pWorkerThread->Stop();
    m_pWorkerThread->Wait();
}

void VolumeScanDlg::OnBnClickedOk() {
    // Messages pumped while waiting may bring a second Exit; the first one finishes.
    if (m_bLeaving) return;
    m_bLeaving = true;
    if (m_pActiveParser) {
        m_pActiveParser->m_bStop.RequestStop();
        SetStatus(L"All thread Stopped");
    }
    StopAndWaitForJobs();
    DestroyWindow(m_hwnd);  // the page deletes itself, and its parser with it
    PostQuitMessage(0);
}

void VolumeScanDlg::OnOK() { OnBnClickedOk(); }

void VolumeScanDlg::OnBnClickedCancel() {
    if (m_bLeaving || !m_services.prompts.Question(m_hwnd, kCloseQuestion)) return;
    OpenHomePage();
    OnBnClickedOk();
}

void VolumeScanDlg::OnCancel() { OnBnClickedCancel(); }

void VolumeScanDlg::OnBack() {
    if (m_bLeaving || m_bBackPending) return;
    if (JobRunning()) {
        // The page goes when the worker has ended (the done message).
        m_bBackPending = true;
        OnBnClickedStop();
        return;
    }
    WizardPage::OnBack();
}

// ---- tree and list ----

const EntriesView* VolumeScanDlg::ActiveView() const {
    if (m_pInjectedView) return m_pInjectedView;
    return m_pNtfs;
}

void VolumeScanDlg::UseEntriesView(EntriesView* view) {
    m_pInjectedView = view;
    if (!m_bJobActive) m_controller.SetView(ActiveView());
}

LRESULT VolumeScanDlg::OnTreeItemClicked(WPARAM, LPARAM item) {
    m_controller.OnLabelClick(ResultTreeLazyTree::FromHandle(reinterpret_cast<HTREEITEM>(item)));
    return 0;
}

LRESULT VolumeScanDlg::OnTvnItemexpandingTree(const NMTREEVIEWW& change) {
    m_controller.OnExpanding(ResultTreeLazyTree::FromHandle(change.itemNew.hItem));
    return 0;
}

LRESULT VolumeScanDlg::OnNMDblclkTree() {
    const std::int64_t key = m_controller.OnDoubleClick(ResultTreeLazyTree::FromHandle(m_tree.GetCaretItem()));
    if (key != kNoEntryKey) SaveDoubleClickedFile(key);
    // 0: the tree's own double-click (expand or collapse) follows.
    return 0;
}

LRESULT VolumeScanDlg::OnTvnKeydownTree() { return 0; }

void VolumeScanDlg::AddTopLevelPlaceholders() { m_controller.AddTopLevelPlaceholders(); }

void VolumeScanDlg::OnNMClickList(const NMITEMACTIVATE& click) {
    UINT flags = 0;
    const int row = m_list.HitTest(click.ptAction, &flags);
    if (row < 0 || (flags & LVHT_ONITEM) != LVHT_ONITEMSTATEICON) return;
    m_controller.OnListBoxClick(static_cast<TreeItem>(m_list.ItemData(row)), m_list.StateImage(row));
}

// ---- saving ----

void VolumeScanDlg::OnBnClickedSave() {
    if (m_bScanRunning) {
        m_services.prompts.Information(m_hwnd, kWaitText);
        return;
    }
    OnBnClickedBrowse();
    OnBnClickedDump();
}

void VolumeScanDlg::OnBnClickedBrowse() {
    const auto folder = m_services.folderPicker.PickFolder(m_hwnd, kFolderPickerTitle);
    m_editOutputFolder.SetText(folder ? *folder : std::wstring());
}

void VolumeScanDlg::OnBnClickedDump() {
    const std::wstring outputFolder = m_editOutputFolder.Text();
    if (outputFolder.empty()) {
        m_services.prompts.Plain(m_hwnd, kSelectOutputFolderText);
        return;
    }
    const EntriesView* view = ActiveView();
    const HTREEITEM caret = m_tree.GetCaretItem();
    if (!view || !caret) return;
    // The volume root item carries no record, so it cannot be saved.
    const std::int64_t folder = m_tree.GetItemKey(caret);
    if (folder == kNoEntryKey || folder == 0 || !view->IsRecord(folder) || !view->IsFolder(folder)) return;

    const std::int64_t files = CountNtfsFiles(folder);
    m_progress.SetRange32(0, ClampToInt(files));
    if (!m_services.prompts.PlainQuestion(m_hwnd, Wide(FormatText(kSaveQuestion, {files})))) return;
    const std::vector<SavedFile> saved = SaveNtfsFolder(folder, WideToUtf16(outputFolder));
    if (!m_savingStatus.empty()) SetStatus(m_savingStatus);
    m_progress.SetPos(ClampToInt(files));
    UpdateWindow(m_progress.Handle());
    m_services.prompts.Information(m_hwnd, L"Saving process done");
    ReportIncompleteFiles(saved);
}

std::int64_t VolumeScanDlg::CountNtfsFiles(std::int64_t folder) const {
    const EntriesView* view = ActiveView();
    return view ? vanterra::CountNtfsFiles(*view, folder) : 0;
}

std::vector<SavedFile> VolumeScanDlg::SaveNtfsFolder(std::int64_t folder, const std::u16string& outputPath) {
    const EntriesView* view = ActiveView();
    if (!view) return {};
    // Runs on this thread to its end: no stop request shortens a save.
    const ReportingView reporting(*view, [this] { ClearFileSize(); });
    m_savingStatus.clear();
    m_lastSavingShown = 0;
    PageOutputFolder output(*this, *m_outputFolder);
    return vanterra::SaveNtfsFolder(reporting, folder, output, outputPath, u"",
                                    [this, &outputPath](std::int64_t counter, const SavedFile& file) {
                                        ShowSavingFile(counter, file, outputPath);
                                    });
}

bool VolumeScanDlg::MakeSubFolder(std::u16string_view name, const std::u16string& parentPath, std::u16string& made) {
    // A folder that exists already is used as it is.
    return m_outputFolder->MakeFolder(parentPath, name, made);
}

void VolumeScanDlg::ShowSavingFile(std::int64_t counter, const SavedFile& file, const std::u16string& outputPath) {
    // A folder picked at a drive's root or a shell folder may end in a separator already.
    m_savingStatus = L"saving File  " + Wide(JoinPath(outputPath, WideToUtf16(SourceAsPath(file.source))));
    // Under Wine each text change of a control costs about as much as writing a small file:
    // the texts follow the walk at a pace the eye can read, and the last one always shows.
    const ULONGLONG now = GetTickCount64();
    if (counter > 1 && now - m_lastSavingShown < kSavingTextInterval) return;
    m_lastSavingShown = now;
    m_progress.SetPos(ClampToInt(counter - 1));
    SetStatus(m_savingStatus);
    const EntriesView* view = ActiveView();
    m_staticFileSize.SetText(L"File size: " + (view ? Wide(view->GetSizeText(file.key)) : std::wstring()));
    m_fileSizeShown = true;
    // The save holds this thread: the controls repaint only when told.
    UpdateWindow(m_status.Handle());
    UpdateWindow(m_staticFileSize.Handle());
    UpdateWindow(m_progress.Handle());
}

void VolumeScanDlg::ClearFileSize() {
    if (!m_fileSizeShown) return;
    m_fileSizeShown = false;
    m_staticFileSize.SetText(L"");
    UpdateWindow(m_staticFileSize.Handle());
}

void VolumeScanDlg::ReportIncompleteFiles(const std::vector<SavedFile>& files) {
    std::int64_t count = 0;
    std::wstring paths;
    for (const SavedFile& file : files) {
        const bool incomplete =
            file.outcome == SavedFile::Outcome::Failed || (file.outcome == SavedFile::Outcome::Ok && file.zeroBytes > 0);
        if (!incomplete) continue;
        if (static_cast<std::size_t>(count) < kReportedPaths) paths += L"\n" + SourceAsPath(file.source);
        ++count;
    }
    if (count == 0) return;
    if (static_cast<std::size_t>(count) > kReportedPaths) paths += L"\n...";
    m_services.prompts.Information(m_hwnd, Wide(FormatText(kIncompleteFilesText, {count})) + paths);
}

void VolumeScanDlg::SaveDoubleClickedFile(std::int64_t key) {
    const EntriesView* view = ActiveView();
    if (!view) return;
    if (m_bScanRunning) {
        m_services.prompts.Information(m_hwnd, kWaitText);
        return;
    }
    // Never a file at the root of a drive: without a folder the user is asked for one.
    if (m_editOutputFolder.Text().empty()) OnBnClickedBrowse();
    const std::wstring outputFolder = m_editOutputFolder.Text();
    if (outputFolder.empty()) {
        m_services.prompts.Plain(m_hwnd, kSelectOutputFolderText);
        return;
    }
    SaveNtfsFile(*view, key, *m_outputFolder, WideToUtf16(outputFolder), view->Name(key));
}

}  // namespace vanterra::scan
