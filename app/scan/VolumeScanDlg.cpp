#include "app/scan/VolumeScanDlg.h"

#include <climits>
#include <utility>

#include "app/res/VolumeScanIds.h"
#include "app/ui/Messages.h"
#include "engine/base/NumberText.h"
#include "engine/base/Utf16.h"
#include "engine/fs/ParserRegistry.h"
#include "engine/scan/NamePattern.h"
#include "engine/scan/RecycleBinNames.h"

namespace vanterra::scan {
namespace {

constexpr wchar_t kNotValidDriveText[] = L"not a valid drive.";
constexpr wchar_t kNotValidDriveStatus[] = L"Not a valid Drive .Go back";
constexpr wchar_t kRestartText[] = L"Please Restart the program to rebegin necessary initialisation...";
constexpr char16_t kSaveQuestion[] =
    u"number of files found inside this folder = %lld .do u want to continue dumping these files..?";
constexpr char16_t kDumpedText[] = u"file is dumped in path  :  %s   ";
constexpr char16_t kSearchedText[] = u"searched file %lld";
constexpr UINT_PTR kSearchHitsTimer = 1;

// The tree's background while a folder is searched: the window colour, a little darker.
COLORREF SearchedTreeBackground() {
    const COLORREF window = GetSysColor(COLOR_WINDOW);
    auto darker = [](BYTE channel) { return static_cast<BYTE>(channel < 10 ? channel : channel - 10); };
    return RGB(darker(GetRValue(window)), darker(GetGValue(window)), darker(GetBValue(window)));
}

// The page's busy flag for as long as the save runs.
class BusyWhileSaving {
public:
    explicit BusyWhileSaving(std::uint8_t& busy) : m_busy(busy) { m_busy = 1; }
    ~BusyWhileSaving() { m_busy = 0; }
    BusyWhileSaving(const BusyWhileSaving&) = delete;
    BusyWhileSaving& operator=(const BusyWhileSaving&) = delete;

private:
    std::uint8_t& m_busy;
};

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

}  // namespace

VolumeScanDlg::VolumeScanDlg(wizard::CBrindleApp& app, wizard::Services& services,
                             std::unique_ptr<ScanPageOwner> owner)
    : ParserJobPage(IDD_VOLUME_SCAN_PAGE, app, services, owner ? owner->Window() : nullptr),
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
    if (m_pActiveParser && !m_ownParser) {
        // A borrowed parser stays with its owner; it must not point at this page any more.
        m_pActiveParser->m_pTree = nullptr;
        m_pActiveParser->m_hNotifyWnd = nullptr;
        m_pActiveParser->m_pStatusWnd = nullptr;
        m_pActiveParser->m_pIcons = nullptr;
    }
    m_pActiveParser = nullptr;
    m_ownParser.reset();
    m_poster.reset();
}

// ---- opening ----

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
    ShowWholeTextOnHover(IDC_SCAN_STATUS);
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
    m_searchHits = std::make_unique<SearchHitQueue>(m_hwnd, WM_SEARCH_HITS, WM_SEARCH_FOLDER, m_poster.get());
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
    const ParserRow* row = FindParserRow(volume.m_strFileSystem);
    if (row == nullptr || row->make == nullptr) {
        m_services.prompts.Plain(m_hwnd, kNotValidDriveText);
        EnableItem(IDC_SCAN_BACK, true);
        SetStatus(kNotValidDriveStatus);
        // Nothing will run: Save and the job buttons must not wait for a scan.
        BecomeIdle();
        return;
    }
    readWriteInterface* reader = m_owner->Reader();
    if (!reader) {
        m_services.prompts.Plain(m_hwnd, kRestartText);
        return;
    }
    if (m_nScanMode == kAdvancedMode) m_pActiveParser = m_owner->BorrowedParser();
    if (!m_pActiveParser) {
        m_ownParser = row->make();
        m_pActiveParser = m_ownParser.get();
    }
    const std::u16string_view selected = m_pActiveParser->Traits().selectedStatus.value_or(u"");
    if (!selected.empty()) SetStatus(Wide(selected));
    WireParser(*m_pActiveParser, reader);
    ScanThread();
}

void VolumeScanDlg::WireParser(VolumeParser& parser, readWriteInterface* reader) {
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
    m_bSearchJob = false;
    StartWorker(std::move(work));
}

void VolumeScanDlg::ScanThread() {
    if (JobRunning() || !m_pActiveParser) return;
    VolumeParser* parser = m_pActiveParser;
    const ScanMode mode = static_cast<ScanMode>(m_nScanMode);
    const ModeRun run = parser->Traits().RunFor(mode);
    // A mode with no scan leaves the parser made and wired, and the page waiting.
    if (run != ModeRun::Standard && run != ModeRun::Deep && run != ModeRun::Rebuild) return;
    readWriteInterface* reader = parser->m_pReader;
    const std::u16string root = WideToUtf16(m_owner->RootName());
    parser->m_bStop.Reset();
    if (run == ModeRun::Rebuild) {
        const AdvancedChoice choice = ReadAdvancedChoice();
        StartJob([this, parser, choice, root](Job&) -> LPARAM {
            m_outcome = parser->Rebuild(choice, root);
            return 0;
        });
        return;
    }
    StartJob([this, parser, mode, reader, root](Job&) -> LPARAM {
        m_outcome = parser->Scan(mode, reader, root);
        return 0;
    });
}

AdvancedChoice VolumeScanDlg::ReadAdvancedChoice() const {
    AdvancedChoice choice;
    choice.candidate = m_comboTfs.CurSel();
    const int sectors = m_comboSectorsPerCluster.CurSel();
    if (sectors >= 0) choice.sectorsPerCluster = ParseLeadingInteger(WideToUtf16(m_comboSectorsPerCluster.ItemText(sectors)));
    choice.heap = m_comboHeapOffset.CurSel();
    choice.driveFormatted = m_owner->DriveFormatted();
    return choice;
}

void VolumeScanDlg::OnJobDone(WPARAM outcome) {
    if (!m_bSearchJob) {
        OnScanDone();
        return;
    }
    if (!TakeJobEnd(WM_SCAN_DONE, outcome, 0)) return;
    m_bSearchJob = false;
    if (LeavingAfterJob()) return;
    const auto end = static_cast<SearchEnd>(static_cast<LPARAM>(outcome));
    OnSearchDone(static_cast<LPARAM>(outcome) == ui::WorkerJob::kFailed ? SearchEnd::Finished : end);
}

void VolumeScanDlg::OnScanDone() {
    if (!TakeJobEnd(WM_SCAN_DONE, 0, 0)) return;
    // The top level the parser inserted is queued before this message; it is in the tree now.
    m_tree.FlushSink();
    if (LeavingAfterJob()) return;
    ShowEntries();
    RunEndSteps(m_outcome);
    BecomeIdle(!m_outcome.jobControlsStay);
}

void VolumeScanDlg::RunEndSteps(const ScanOutcome& outcome) {
    const bool stopped = outcome.result == ScanResult::Stopped;
    // The end's status shows before any box comes, so no working text stands under the box.
    for (const EndStep& step : outcome.steps)
        if (step.kind == EndStep::Kind::Status) {
            SetStatus(stopped ? std::wstring(kStoppedText) : Wide(step.text));
            break;
        }
    for (EndStep step : outcome.steps) {
        // A stopped scan never calls its partial tree complete.
        if (stopped && (step.kind == EndStep::Kind::Box || step.kind == EndStep::Kind::Status))
            step.text = WideToUtf16(kStoppedText);
        switch (step.kind) {
        case EndStep::Kind::Placeholders: AddTopLevelPlaceholders(); break;
        case EndStep::Kind::ExpandRoot:
            if (m_pActiveParser && m_pActiveParser->m_hRootItem != kNoTreeItem)
                m_tree.Expand(m_pActiveParser->m_hRootItem);
            break;
        case EndStep::Kind::RecycleNames: RestoreRecycleBinNames(); break;
        case EndStep::Kind::EnableBack: EnableItem(IDC_SCAN_BACK, true); break;
        case EndStep::Kind::Box:
            if (step.style == BoxStyle::Titled)
                m_services.prompts.Information(m_hwnd, Wide(step.text));
            else
                m_services.prompts.Plain(m_hwnd, Wide(step.text));
            break;
        case EndStep::Kind::Status: SetStatus(Wide(step.text)); break;
        case EndStep::Kind::HideProgress: ShowItem(IDC_SCAN_PROGRESS, false); break;
        }
    }
}

void VolumeScanDlg::BecomeIdle(bool hideJobControls) {
    if (hideJobControls)
        for (int id : {IDC_SCAN_PAUSE, IDC_SCAN_RESUME, IDC_SCAN_STOP}) ShowItem(id, false);
    m_bScanRunning = 0;
}

void VolumeScanDlg::RestoreRecycleBinNames() {
    m_mapRecycleBinNames.clear();
    if (!m_pActiveParser) return;
    // The parser's own records: the tree, the list, the search and the save read them alike.
    for (const auto& [index, former] : vanterra::RestoreRecycleBinNames(*m_pActiveParser))
        m_mapRecycleBinNames.emplace(Wide(index), Wide(former));
}

// ---- search ----

void VolumeScanDlg::OnBnClickedSearch() {
    // One busy state for scan, search and save: none of them starts while another runs.
    if (m_bScanRunning) {
        m_services.prompts.Information(m_hwnd, kWaitText);
        return;
    }
    SearchThread();
}

void VolumeScanDlg::SearchThread() {
    const EntriesView* view = ActiveView();
    if (!view || !m_pActiveParser || JobRunning()) return;
    const std::optional<SearchRule> rule = m_pActiveParser->Traits().search;
    if (!rule) return;
    for (int id : {IDC_SCAN_PROGRESS, IDC_SCAN_PAUSE, IDC_SCAN_RESUME, IDC_SCAN_STOP}) ShowItem(id, true);
    App().m_strSearchText = m_editSearch.Text();
    m_fileList.Clear();
    m_controller.SetSearchResultsShown(true);
    m_nSearchHitCount = 0;
    const HTREEITEM root = m_tree.GetRootItem();
    const std::u16string rootText = WideToUtf16(root ? m_tree.GetTreeItemText(root) : m_owner->RootName());
    // The job keeps its own copy: the application's text may change while it runs.
    const std::u16string pattern = WideToUtf16(App().m_strSearchText);
    SearchHitQueue* hits = m_searchHits.get();
    m_bScanRunning = 1;
    m_bSearchJob = true;
    StartWorker([view, rule, rootText, pattern, hits](Job& job) -> LPARAM {
        return static_cast<LPARAM>(SearchNames(*view, *rule, rootText, pattern, job, *hits));
    });
    if (!m_bJobActive) OnSearchDone(SearchEnd::Finished);
}

void VolumeScanDlg::AddSearchHits() {
    const std::vector<SearchHit> hits = m_searchHits->Take();
    if (hits.empty()) return;
    for (const SearchHit& hit : hits) m_fileList.AddRow(hit.path, hit.texts, hit.size, static_cast<TreeItem>(hit.key));
    m_fileList.EndFill();
    m_nSearchHitCount += static_cast<std::int64_t>(hits.size());
    SetStatus(Wide(FormatText(kSearchedText, {m_nSearchHitCount})));
}

void VolumeScanDlg::OnSearchHits() {
    AddSearchHits();
    // The next batch waits a little, so a flood of hits costs few repaints.
    SetTimer(m_hwnd, kSearchHitsTimer, kSearchHitsInterval, nullptr);
}

void VolumeScanDlg::OnSearchHitsTimer() {
    KillTimer(m_hwnd, kSearchHitsTimer);
    if (m_searchHits->Release()) OnSearchHits();
}

void VolumeScanDlg::ShowFolderSearched(bool searched) {
    if (searched == m_bFolderSearched) return;
    m_bFolderSearched = searched;
    const HWND tree = m_tree.Handle();
    if (searched) {
        m_treeBackground = TreeView_GetBkColor(tree);
        m_treeText = TreeView_GetTextColor(tree);
        TreeView_SetBkColor(tree, SearchedTreeBackground());
        TreeView_SetTextColor(tree, GetSysColor(COLOR_GRAYTEXT));
    } else {
        // CLR_NONE (-1) gives the tree back the system's colours.
        TreeView_SetBkColor(tree, m_treeBackground);
        TreeView_SetTextColor(tree, m_treeText);
    }
    EnableWindow(tree, searched ? FALSE : TRUE);
    EnableItem(IDC_SCAN_SEARCH, !searched);
    EnableItem(IDC_SCAN_SAVE, !searched);
}

void VolumeScanDlg::OnSearchDone(SearchEnd end) {
    // The worker has ended: whatever it queued is the last batch.
    KillTimer(m_hwnd, kSearchHitsTimer);
    if (m_poster) m_poster->Flush();
    AddSearchHits();
    m_searchHits->Release();
    ShowFolderSearched(false);
    if (m_pActiveParser) m_pActiveParser->m_bStop.Reset();
    // The status says how the search ended before the box comes, and no count of an earlier
    // search stands under it.
    if (end == SearchEnd::InvalidPattern || end == SearchEnd::PatternRefused)
        SetStatus(kPatternRefusedText);
    else
        SetStatus(Wide(FormatText(end == SearchEnd::Stopped ? kSearchStoppedText : kSearchEndedText, {m_nSearchHitCount})));
    m_services.prompts.Plain(m_hwnd, SearchEndText(end));
    BecomeIdle();
    ShowItem(IDC_SCAN_PROGRESS, false);
}

std::wstring VolumeScanDlg::SearchEndText(SearchEnd end) const {
    if (end == SearchEnd::InvalidPattern) return kInvalidPatternText;
    // The reason is the pattern's own: the one that ran is the one the field gave.
    if (end == SearchEnd::PatternRefused)
        return Wide(PatternRefusalText(NamePattern(WideToUtf16(App().m_strSearchText)).Fault()));
    return kSearchFinishedText;
}

// ---- commands and messages ----

void VolumeScanDlg::OnBnClickedHelp() { OnHelpMenu(); }

bool VolumeScanDlg::OnButtonClicked(int id) {
    switch (id) {
    case kHelpButtonId: OnBnClickedHelp(); return true;
    case IDC_SCAN_PAUSE: OnBnClickedPause(); return true;
    case IDC_SCAN_RESUME: OnBnClickedResume(); return true;
    case IDC_SCAN_STOP: OnBnClickedStop(); return true;
    case IDC_SCAN_SAVE: OnBnClickedSave(); return true;
    case IDC_SCAN_SEARCH: OnBnClickedSearch(); return true;
    case IDC_SCAN_BACK: OnBack(); return true;
    default: return WizardPage::OnButtonClicked(id);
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
    case WM_SCAN_DONE: OnJobDone(wParam); break;
    case WM_SEARCH_HITS: OnSearchHits(); break;
    case WM_SEARCH_FOLDER: ShowFolderSearched(wParam != 0); break;
    case WM_TIMER:
        if (wParam != kSearchHitsTimer) return false;
        OnSearchHitsTimer();
        break;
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

// ---- tree and list ----

const EntriesView* VolumeScanDlg::ActiveView() const {
    if (m_pInjectedView) return m_pInjectedView;
    return m_pActiveParser;
}

void VolumeScanDlg::UseEntriesView(EntriesView* view) {
    m_pInjectedView = view;
    if (!m_bJobActive) ShowEntries();
}

void VolumeScanDlg::ShowEntries() {
    if (!m_pActiveParser) return;
    const ParserTraits& traits = m_pActiveParser->Traits();
    m_controller.SetView(ActiveView(), traits.expansionList, traits.childCheck);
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
    const BusyWhileSaving busy(m_bScanRunning);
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
    if (folder == kNoEntryKey || !view->IsSaveableFolder(folder)) return;

    const std::int64_t files = CountFiles(folder);
    m_progress.SetRange32(0, ClampToInt(files));
    if (!m_services.prompts.PlainQuestion(m_hwnd, Wide(FormatText(kSaveQuestion, {files})))) return;
    // The scan's end hid the bar; the save moves it file by file and leaves it full.
    m_progress.SetPos(0);
    ShowItem(IDC_SCAN_PROGRESS, true);
    SaveFolder(folder, WideToUtf16(outputFolder));
    // The status says the save has ended; the last file's text does not stand after it.
    SetStatus(m_incomplete.Text(u'\\').empty() ? kSaveDoneText : kSaveIncompleteText);
    m_progress.SetPos(ClampToInt(files));
    UpdateWindow(m_progress.Handle());
    ReportSaveEnd(m_incomplete);
}

std::int64_t VolumeScanDlg::CountFiles(std::int64_t folder) const {
    const EntriesView* view = ActiveView();
    return view ? vanterra::CountFiles(*view, folder) : 0;
}

void VolumeScanDlg::SaveFolder(std::int64_t folder, const std::u16string& outputPath) {
    m_incomplete = IncompleteFiles(kReportedPaths);
    const EntriesView* view = ActiveView();
    if (!view) return;
    // Runs on this thread to its end: no stop request shortens a save.
    m_savingInto = outputPath;
    m_lastSavingShown = 0;
    vanterra::SaveFolderFileByFile(*view, folder, *m_outputFolder, outputPath, u"", *this);
}

void VolumeScanDlg::BeforeFile(std::int64_t counter, const SavedFile& file) {
    // A folder picked at a drive's root or a shell folder may end in a separator already.
    // Under Wine each text change of a control costs about as much as writing a small file:
    // the texts follow the walk at a pace the eye can read, and the last one always shows.
    const ULONGLONG now = GetTickCount64();
    if (counter > 1 && now - m_lastSavingShown < kSavingTextInterval) return;
    m_lastSavingShown = now;
    const EntriesView* view = ActiveView();
    // The bar shows the files handled before this one.
    m_progress.SetPos(ClampToInt(view && view->CountedAfterWriting() ? counter : counter - 1));
    SetStatus(L"saving File  " + Wide(JoinPath(m_savingInto, WideToUtf16(SourceAsPath(file.source)))));
    m_staticFileSize.SetText(L"File size: " + (view ? Wide(view->SavingSizeText(file.key)) : std::wstring()));
    m_fileSizeShown = true;
    // The save holds this thread: the controls repaint only when told.
    UpdateWindow(m_status.Handle());
    UpdateWindow(m_staticFileSize.Handle());
    UpdateWindow(m_progress.Handle());
}

void VolumeScanDlg::AfterFile(const SavedFile& file) {
    m_incomplete.Add(file);
    if (!m_fileSizeShown) return;
    m_fileSizeShown = false;
    m_staticFileSize.SetText(L"");
    UpdateWindow(m_staticFileSize.Handle());
}

void VolumeScanDlg::SaveDoubleClickedFile(std::int64_t key) {
    const EntriesView* view = ActiveView();
    if (!view) return;
    if (m_bScanRunning) {
        m_services.prompts.Information(m_hwnd, kWaitText);
        return;
    }
    const BusyWhileSaving busy(m_bScanRunning);
    // Never a file at the root of a drive: without a folder the user is asked for one.
    if (m_editOutputFolder.Text().empty()) OnBnClickedBrowse();
    const std::wstring outputFolder = m_editOutputFolder.Text();
    if (outputFolder.empty()) {
        m_services.prompts.Plain(m_hwnd, kSelectOutputFolderText);
        return;
    }
    const SavedFile saved = SaveFile(*view, key, *m_outputFolder, WideToUtf16(outputFolder), view->Name(key));
    if (m_pActiveParser && m_pActiveParser->Traits().dumpedBox == DumpedBox::Shown && !saved.written.empty())
        m_services.prompts.Plain(m_hwnd, Wide(FormatText(kDumpedText, {saved.written})));
    IncompleteFiles report(kReportedPaths);
    report.Add(saved);
    ReportIncompleteFiles(report);
}

}  // namespace vanterra::scan
