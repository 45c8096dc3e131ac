/*
 * Lists the volumes of a disk or image and passes the chosen one, with custom bounds if wanted, to
 * the next page. The standard scan reads the partition table on the window's own thread, while the
 * advanced scan searches boot sectors on a worker. Both deliver volumes through AppendVolume into
 * m_found, which is guarded by a mutex, and TakeFoundVolumes moves them to m_volumes and the list.
 * A row's item data leads back to its record: an index into m_volumes in standard mode, a key into
 * m_rowRecords in advanced mode. The worker must have ended before the records, the finder or the
 * window go.
 */
#include "app/wizard/PopulateDriveDlg.h"

#include <commctrl.h>

#include "app/res/VolumeListIds.h"
#include "app/ui/Messages.h"
#include "app/ui/UpDown.h"
#include "app/wizard/DriveParsingModes.h"
#include "app/wizard/ParceModeNtfsDlg.h"
#include "engine/base/NumberText.h"
#include "engine/base/Utf16.h"
#include "engine/disk/BuildDiskReader.h"
#include "engine/disk/FileSystemRecognition.h"
#include "engine/disk/VolumeChoice.h"

namespace vanterra::wizard {
namespace {

constexpr wchar_t kSelectVolumeText[] = L"Select volume and click next button...";
constexpr int kColumnVolume = 0;
constexpr int kColumnFileSystem = 1;
constexpr int kColumnSize = 2;
constexpr int kColumnStart = 3;

constexpr int kCustomControls[] = {IDC_VOLUMES_CUSTOM_GROUP, IDC_VOLUMES_TREAT_LABEL, IDC_VOLUMES_SELECTED_LABEL,
                                   IDC_VOLUMES_SELECTED,     IDC_VOLUMES_START_LABEL, IDC_VOLUMES_END_LABEL,
                                   IDC_VOLUMES_TREAT,        IDC_VOLUMES_START,       IDC_VOLUMES_END,
                                   IDC_VOLUMES_START_SPIN,   IDC_VOLUMES_END_SPIN};

std::wstring Wide(std::u16string_view text) { return Utf16ToWide(text); }
std::u16string Narrow16(const std::wstring& text) { return WideToUtf16(text); }
std::wstring Number(std::int64_t value) { return Wide(FormatText(u"%lld", {value})); }

}  // namespace

PopulateDriveDlg::PopulateDriveDlg(CBrindleApp& app, Services& services, DriveParsingModes& owner)
    : WizardPage(IDD_VOLUME_LIST_PAGE, app, services, owner.Handle()), m_owner(owner) {}

// The members are reset by hand to fix their order: job, poster, finder. The finder may already be
// gone, since OnScanDone and OnBnClickedNext drop it, hence the null check.
PopulateDriveDlg::~PopulateDriveDlg() {
    // The worker uses the finder, the poster and the reader: it ends before any of them goes.
    if (m_pPartition) m_pPartition->m_bStop.RequestStop();
    m_job.reset();
    m_poster.reset();
    m_pPartition.reset();
}

BOOL PopulateDriveDlg::OnInitDialog() {
    // Must be set before a scan starts: AppendVolume compares against it to decide whether it may
    // touch the list directly.
    m_uiThread = GetCurrentThreadId();
    SetUpPage();
    AddImageButton(IDC_VOLUMES_NEXT, ImageButtonKind::Next);
    AddImageButton(IDC_VOLUMES_BACK, ImageButtonKind::Back);
    AddImageButton(IDC_VOLUMES_STOP, ImageButtonKind::Stop);
    AddImageButton(IDC_VOLUMES_FILTER, ImageButtonKind::FilterEntries);
    AddImageButton(IDC_VOLUMES_ADD_CUSTOM, ImageButtonKind::AddCustomVolume);
    ShowWholeTextOnHover(IDC_VOLUMES_STATUS);
    m_list.Attach(Item(IDC_VOLUMES_LIST));
    m_treatAs.Attach(Item(IDC_VOLUMES_TREAT));
    m_progress.Attach(Item(IDC_VOLUMES_PROGRESS));

    m_pSelectedVolume = nullptr;
    m_bCustomApplied = 0;
    EnableItem(IDC_VOLUMES_CUSTOM, false);
    EnableItem(IDC_VOLUMES_ADD_CUSTOM, false);
    EnableCustomControls(false);

    for (std::u16string_view item : TreatFileSystemAsItems()) m_treatAs.AddString(Wide(item));

    m_list.InsertColumn(kColumnVolume, L"Volume", 100);
    m_list.InsertColumn(kColumnFileSystem, L"File System", 100);
    m_list.InsertColumn(kColumnSize, L"Volume Size", 100);
    m_list.InsertColumn(kColumnStart, L"Start Sector", 100);
    m_list.SetExtendedStyle(m_list.ExtendedStyle() | LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT | LVS_EX_INFOTIP);

    // The standard scan runs to its end inside this call; the advanced one only starts its worker
    // and returns, and WM_SCAN_DONE finishes the page later. Any other mode starts nothing.
    if (m_nDiscoveryMode == DiscoveryMode::Standard) {
        Send(ui::WM_PROGRESS_RANGE, 0, 1000);
        OnBnClickedStandardScan();
        Send(ui::WM_PROGRESS_POS, 1000);
    } else if (m_nDiscoveryMode == DiscoveryMode::Advanced) {
        OnBnClickedAdvancedScan();
    }
    return TRUE;
}

bool PopulateDriveDlg::OnButtonClicked(int id) {
    switch (id) {
    case IDC_VOLUMES_STANDARD_SCAN: OnBnClickedStandardScan(); return true;
    case IDC_VOLUMES_ADVANCED_SCAN: OnBnClickedAdvancedScan(); return true;
    case IDC_VOLUMES_STOP: OnBnClickedStop(); return true;
    case IDC_VOLUMES_NEXT: OnBnClickedNext(); return true;
    case IDC_VOLUMES_BACK: OnBnClickedBack(); return true;
    case IDC_VOLUMES_FILTER: OnBnClickedFilterEntries(); return true;
    case IDC_VOLUMES_ADD_CUSTOM: OnBnClickedAddCustomVolume(); return true;
    case IDC_VOLUMES_CUSTOM: OnBnClickedCustomSettings(); return true;
    default: return WizardPage::OnButtonClicked(id);
    }
}

LRESULT PopulateDriveDlg::OnNotify(const NMHDR& header) {
    if (header.idFrom == IDC_VOLUMES_LIST && header.code == LVN_ITEMCHANGED) {
        OnLvnItemchangedVolumeList();
    } else if (header.idFrom == IDC_VOLUMES_LIST && header.code == NM_CLICK) {
        // For a list view's NM_CLICK the header is the first member of NMITEMACTIVATE, which makes
        // the cast valid. iItem is -1 for a click outside the rows, and the handler drops that.
        OnNMClickVolumeList(reinterpret_cast<const NMITEMACTIVATE&>(header).iItem);
    } else if (header.code == UDN_DELTAPOS) {
        if (const NMUPDOWN* change = ui::UpDown::AsDeltaPos(header)) {
            if (header.idFrom == IDC_VOLUMES_START_SPIN) OnDeltaposSpinStartSector(change->iDelta);
            if (header.idFrom == IDC_VOLUMES_END_SPIN) OnDeltaposSpinEndSector(change->iDelta);
        }
    }
    // Zero also lets an up-down control go on with the change announced by UDN_DELTAPOS.
    return 0;
}

bool PopulateDriveDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (message) {
    case ui::WM_PROGRESS_POS: OnProgressPos(wParam); break;
    case ui::WM_PROGRESS_RANGE: OnProgressRange(wParam, lParam); break;
    case WM_VOLUMES_FOUND: TakeFoundVolumes(); break;
    case WM_SCAN_DONE: OnScanDone(); break;
    default: return false;
    }
    result = 0;
    return true;
}

void PopulateDriveDlg::OnProgressPos(WPARAM position) { m_progress.SetPos(static_cast<int>(position)); }

void PopulateDriveDlg::OnProgressRange(WPARAM low, LPARAM high) {
    m_progress.SetRange32(static_cast<int>(low), static_cast<int>(high));
}

// ---- the finder's sinks ----

void PopulateDriveDlg::AppendVolume(const VolumeInfo& volume, bool insertRowAtTop) {
    {
        // The lock covers the append alone. TakeFoundVolumes takes the same mutex, so it must be
        // released before the direct call below.
        std::lock_guard lock(m_foundMutex);
        m_found.emplace_back(volume, insertRowAtTop);
    }
    // The standard scan reads m_volumes as soon as the finder returns, so on the window's thread
    // the volumes are taken at once; a posted message would come too late. A worker posts instead
    // and touches no window. The message carries no data: one may drain several volumes, and the
    // next then finds the queue empty.
    if (GetCurrentThreadId() == m_uiThread)
        TakeFoundVolumes();
    else
        PostMessageW(m_hwnd, WM_VOLUMES_FOUND, 0, 0);
}

// Writes straight to the window, so the page is the finder's status sink for the standard scan
// only; the advanced scan uses the poster.
void PopulateDriveDlg::SetStatus(std::u16string_view text) { SetItemText(IDC_VOLUMES_STATUS, Wide(text)); }

void PopulateDriveDlg::TakeFoundVolumes() {
    std::deque<std::pair<VolumeInfo, bool>> found;
    {
        std::lock_guard lock(m_foundMutex);
        // Swapping under the lock keeps it short: the rows are inserted after its release, and the
        // worker need not wait for the list control.
        found.swap(m_found);
    }
    for (auto& [volume, insertRow] : found) {
        m_volumes.push_back(volume);
        // The index is that of the volume just pushed. A volume without the flag goes into
        // m_volumes but gets no row here.
        if (insertRow) InsertRow(0, volume, m_volumes.size() - 1);
    }
}

// ---- rows ----

void PopulateDriveDlg::InsertRow(int position, const VolumeInfo& record, std::size_t indexInVolumes) {
    const int row = m_list.InsertItem(position, Wide(record.m_strVolumeNumber));
    if (row < 0) return;
    LPARAM key = static_cast<LPARAM>(indexInVolumes);
    // In advanced mode the row gets its own copy under a fresh key, so custom settings applied to
    // it leave m_volumes as found. In standard mode the key is the index itself, and such edits
    // change m_volumes directly.
    if (m_nDiscoveryMode == DiscoveryMode::Advanced) {
        key = m_nextRowKey++;
        m_rowRecords.emplace(key, record);
    }
    m_list.SetItemData(row, key);
    m_list.SetItemText(row, kColumnFileSystem, Wide(record.m_strFileSystem));
    m_list.SetItemText(row, kColumnSize, Wide(record.m_strSize));
    m_list.SetItemText(row, kColumnStart, Number(record.m_nStartSector));
}

// Returns null for a key that leads nowhere, such as the -1 set by FreeRowRecords. In standard
// mode the pointer goes into a vector, so it holds only until m_volumes grows or is cleared; look
// it up again, as OnBnClickedNext does.
VolumeInfo* PopulateDriveDlg::RecordOfRow(int row) {
    const LPARAM key = m_list.ItemData(row);
    if (m_nDiscoveryMode == DiscoveryMode::Advanced) {
        auto it = m_rowRecords.find(key);
        return it == m_rowRecords.end() ? nullptr : &it->second;
    }
    if (key < 0 || static_cast<std::size_t>(key) >= m_volumes.size()) return nullptr;
    return &m_volumes[static_cast<std::size_t>(key)];
}

void PopulateDriveDlg::FreeRowRecords() {
    if (m_nDiscoveryMode != DiscoveryMode::Advanced) return;
    // The selected volume may be one of the records about to go, so the pointer is cleared first
    // or it would dangle.
    if (m_pSelectedVolume) {
        for (auto& [key, record] : m_rowRecords)
            if (&record == m_pSelectedVolume) m_pSelectedVolume = nullptr;
    }
    m_rowRecords.clear();
    // Rows still on screen get a key that RecordOfRow never finds.
    for (int row = 0; row < m_list.Count(); ++row) m_list.SetItemData(row, -1);
}

// ---- listing ----

bool PopulateDriveDlg::BuildReader() {
    // The former reader goes before its successor is built. Callers must still call Open on the
    // result, and handle its failure.
    m_app.DropReader();
    m_app.m_pDiskReader = BuildDiskReader(m_app.m_imageChoice.ReaderChoice(m_app.m_nImagePageId),
                                          &m_services.readerMessages);
    return m_app.m_pDiskReader != nullptr;
}

void PopulateDriveDlg::OnBnClickedStandardScan() {
    ShowItem(IDC_VOLUMES_ADD_CUSTOM, false);
    m_pPartition = std::make_unique<Partition>();
    m_pPartition->m_bUseGpt = m_bGptFormat != 0;
    if (!BuildReader()) {
        ShowItem(IDC_VOLUMES_PROGRESS, false);
        m_services.prompts.Plain(m_hwnd, L"Information lost ..go back and parse again");
        return;
    }
    if (!m_app.m_pDiskReader->Open(Narrow16(m_strImagePath))) {
        // The answer changes nothing.
        m_services.prompts.Question(m_hwnd, L"file not opened..", ui::IPrompts::QuestionIcon::Information);
    } else {
        m_app.m_nTotalSectors = m_app.m_pDiskReader->TotalSectors();
        m_pPartition->m_pStatusWnd = this;
        m_pPartition->m_pOwnerPage = this;
        // Rows hold indexes into m_volumes, so the list and the vector are emptied together.
        m_list.DeleteAllItems();
        m_volumes.clear();
        m_pPartition->ReadPartitionTable(*m_app.m_pDiskReader);
        TellDamage(m_volumes);
        // Walking backwards while inserting at the top leaves the rows in ascending order: for
        // three volumes, 2, 1 and 0 are inserted and the list reads 0, 1, 2. Testing before the
        // decrement keeps the unsigned index from wrapping, also when there are no volumes.
        for (std::size_t i = m_volumes.size(); i-- > 0;) {
            m_volumes[i].m_strVolumeNumber = FormatText(u"%d", {static_cast<int>(i)});
            InsertRow(0, m_volumes[i], i);
        }
        if (!m_volumes.empty()) EnableItem(IDC_VOLUMES_CUSTOM, true);
    }
    EnableItem(IDC_VOLUMES_FILTER, true);
    ShowItem(IDC_VOLUMES_PROGRESS, false);
    ShowItem(IDC_VOLUMES_STOP, false);
    SetItemText(IDC_VOLUMES_STATUS, kSelectVolumeText);
}

void PopulateDriveDlg::OnBnClickedAdvancedScan() {
    EnableItem(IDC_VOLUMES_ADD_CUSTOM, false);
    // Next stays disabled while the worker runs, because OnBnClickedNext drops the finder the
    // worker is using. OnScanDone enables it again.
    EnableItem(IDC_VOLUMES_NEXT, false);
    m_pPartition = std::make_unique<Partition>();
    m_pPartition->m_bSkipFoundVolume = m_bKeepVolumeSize == 0;
    // An end sector of zero or more limits the search to the custom range; a negative one leaves
    // the finder's own bounds.
    if (m_nCustomEndSector >= 0) {
        m_pPartition->m_nStartSector = m_nCustomStartSector;
        m_pPartition->m_nEndSector = m_nCustomEndSector;
    }
    if (!BuildReader() || !m_app.m_pDiskReader->Open(Narrow16(m_strImagePath))) {
        EnableItem(IDC_VOLUMES_NEXT, true);
        m_services.prompts.Information(m_hwnd, L"file not opened..");
        return;
    }
    m_app.m_nTotalSectors = m_app.m_pDiskReader->TotalSectors();
    FreeRowRecords();
    m_list.DeleteAllItems();
    m_volumes.clear();

    // The list the worker appends to is read by the filter: it waits for the scan.
    EnableItem(IDC_VOLUMES_FILTER, false);
    EnableItem(IDC_VOLUMES_BACK, false);
    m_poster = std::make_unique<ui::ProgressPoster>(m_hwnd, Item(IDC_VOLUMES_STATUS));
    // The sinks are set before Start, since the worker may report as soon as it runs. Status and
    // progress go through the poster because SetStatus of the page writes to a window.
    m_pPartition->m_pStatusWnd = m_poster.get();
    m_pPartition->m_hNotifyWnd = m_poster.get();
    m_pPartition->m_pOwnerPage = this;
    m_job = std::make_unique<ui::WorkerJob>(m_hwnd, WM_SCAN_DONE);
    m_job->Start([this](Job&) { return ScanBootSectorsThread(); });
}

LPARAM PopulateDriveDlg::ScanBootSectorsThread() {
    // Touches no window: rows, progress and status reach the page as posted messages.
    const std::uint64_t total = EffectiveTotalSectors(*m_app.m_pDiskReader, m_app.m_nDiskSizeSectors);
    // Runs on the worker, so the finder and the reader must both outlive this call.
    return m_pPartition->ScanBootSectors(*m_app.m_pDiskReader, total);
}

void PopulateDriveDlg::OnScanDone() {
    // While a question is up the message is put off and comes again after the answer, so nothing
    // below runs twice.
    if (DeferWhileAsking(WM_SCAN_DONE, 0, 0)) return;
    if (m_poster) m_poster->Flush();
    // Takes whatever is still queued, so the test for an empty m_volumes below sees the whole
    // result.
    TakeFoundVolumes();
    EnableItem(IDC_VOLUMES_BACK, true);
    SetItemText(IDC_VOLUMES_STATUS, L"Scanned Partitions");
    // After Yes to the close question the program ends without a further box.
    if (!Closing()) {
        m_services.prompts.Plain(m_hwnd, L"populated partitions....");
        TellDamage({});
    }
    SetItemText(IDC_VOLUMES_STATUS, L"Finished Scanning.");
    // The scan has returned, so the finder can go; a later Stop then finds a null pointer and does
    // nothing.
    m_pPartition.reset();
    if (!m_volumes.empty()) EnableItem(IDC_VOLUMES_CUSTOM, true);
    EnableItem(IDC_VOLUMES_ADD_CUSTOM, true);
    ShowItem(IDC_VOLUMES_PROGRESS, false);
    ShowItem(IDC_VOLUMES_STOP, false);
    EnableItem(IDC_VOLUMES_NEXT, true);
    EnableItem(IDC_VOLUMES_FILTER, true);
    SetItemText(IDC_VOLUMES_STATUS, kSelectVolumeText);
}

// Tells of damage once for an image, even across pages, since the path is kept in the app. Only
// the last path told is remembered: after A, then B, opening A tells again. An image without
// damage is not recorded, so it is checked anew at each scan. The advanced scan passes an empty
// list, having read no partition table.
void PopulateDriveDlg::TellDamage(const std::vector<VolumeInfo>& tableVolumes) {
    const std::u16string image = Narrow16(m_strImagePath);
    if (m_app.m_strDamageToldFor == image || !m_app.m_pDiskReader) return;
    const std::uint64_t disk = EffectiveTotalSectors(*m_app.m_pDiskReader, m_app.m_nDiskSizeSectors);
    if (!ImageShowsDamage(*m_app.m_pDiskReader, tableVolumes, disk)) return;
    m_app.m_strDamageToldFor = image;
    m_services.prompts.Information(m_hwnd, Wide(kDamagedImageText));
}

void PopulateDriveDlg::OnBnClickedStop() {
    // Only asks: Back comes back with the worker's end.
    if (m_pPartition) m_pPartition->m_bStop.RequestStop();
}

void PopulateDriveDlg::StopAndWaitForJobs() {
    if (!m_job) return;
    // The scan's work ignores its Job argument and hands the finder only the reader and the total,
    // so the finder's own flag is set as well as the job's; otherwise Wait could last until the
    // scan ends by itself.
    if (m_pPartition) m_pPartition->m_bStop.RequestStop();
    m_job->Stop();
    m_job->Wait();
}

// ---- the user's choices ----

void PopulateDriveDlg::EnableCustomControls(bool enable) const {
    for (int id : kCustomControls) EnableItem(id, enable);
}

void PopulateDriveDlg::OnBnClickedCustomSettings() { EnableCustomControls(IsChecked(IDC_VOLUMES_CUSTOM)); }

void PopulateDriveDlg::OnLvnItemchangedVolumeList() {
    const int row = m_list.SelectedItem();
    // The notification also comes when a row loses its selection; with none selected the edits
    // keep their last values.
    if (row < 0) return;
    SetItemText(IDC_VOLUMES_SELECTED, m_list.ItemText(row, kColumnVolume));
    const std::wstring start = m_list.ItemText(row, kColumnStart);
    SetItemText(IDC_VOLUMES_START, start);
    // The end is worked out from the row's size and start texts, not from its record, so earlier
    // custom settings do not show up here.
    SetItemText(IDC_VOLUMES_END,
                Number(EndSectorFromRow(Narrow16(m_list.ItemText(row, kColumnSize)), Narrow16(start))));
}

void PopulateDriveDlg::OnNMClickVolumeList(int row) {
    if (row < 0) return;
    const std::wstring fileSystem = m_list.ItemText(row, kColumnFileSystem);
    // CB_FINDSTRING with -1 searches from the first item for one that begins with this text,
    // ignoring case. Without a match the present choice stays.
    const LRESULT found = m_treatAs.Send(CB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(fileSystem.c_str()));
    if (found != CB_ERR) m_treatAs.SetCurSel(static_cast<int>(found));
}

void PopulateDriveDlg::StepSectorEdit(int editId, int delta) const {
    // No result means the text could not be stepped, and the edit keeps what it holds.
    if (const auto text = StepSectorText(Narrow16(ItemText(editId)), delta)) SetItemText(editId, Wide(*text));
}

void PopulateDriveDlg::OnDeltaposSpinStartSector(int delta) { StepSectorEdit(IDC_VOLUMES_START, delta); }
void PopulateDriveDlg::OnDeltaposSpinEndSector(int delta) { StepSectorEdit(IDC_VOLUMES_END, delta); }

void PopulateDriveDlg::OnBnClickedAddCustomVolume() {
    // Taken before the push, so it is the new record's index as well as its number: with three
    // volumes present, the new one is number 3 at index 3.
    const std::size_t n = m_volumes.size();
    VolumeInfo record;
    record.m_strFileSystem = u"CUSTOM ";
    record.m_strVolumeNumber = FormatText(u"%d", {static_cast<int>(n)});
    record.m_strSize = u"0";
    record.m_nStartSector = 0;
    SetChecked(IDC_VOLUMES_CUSTOM, true);
    EnableItem(IDC_VOLUMES_CUSTOM, true);
    EnableCustomControls(true);
    m_volumes.push_back(record);
    // After filtering, the list can have fewer than n rows; the control then appends the row, so
    // the last row is the new one either way.
    InsertRow(static_cast<int>(n), record, n);
    const int row = m_list.Count() - 1;
    // Selecting the row sends LVN_ITEMCHANGED at once, which fills the edits from the row. The
    // zeros are written after it so that they stand.
    m_list.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    SetItemText(IDC_VOLUMES_START, L"0");
    SetItemText(IDC_VOLUMES_END, L"0");
}

void PopulateDriveDlg::OnBnClickedFilterEntries() {
    FreeRowRecords();
    m_list.DeleteAllItems();
    // The filter yields indexes and m_volumes keeps its volumes, so numbers can have gaps: indexes
    // 0 then 2 give rows that read 2, 0. In advanced mode each row gets a new copy, so custom
    // settings applied to the former copies are dropped.
    for (std::size_t i : FilterEntries(m_volumes)) {
        m_volumes[i].m_strVolumeNumber = FormatText(u"%d", {static_cast<int>(i)});
        InsertRow(0, m_volumes[i], i);
    }
}

void PopulateDriveDlg::OnBnClickedNext() {
    ui::Dialog* next = nullptr;
    const int row = m_list.SelectedItem();
    VolumeInfo* record = row >= 0 ? RecordOfRow(row) : nullptr;
    if (!record) {
        m_services.prompts.Information(m_hwnd, L"please select a valid volume.");
    } else {
        // Set before the next page is made, because ParceModeNtfsDlg copies the volume from here
        // while its window is being set up.
        m_pSelectedVolume = record;
        const bool custom = IsChecked(IDC_VOLUMES_CUSTOM);
        // Custom settings change the record in place, but the row's texts are written only on
        // insertion. Once custom settings have been applied, an unticked box therefore puts the
        // record back from those texts.
        if (!custom && m_bCustomApplied)
            RestoreFromRow(*record, Narrow16(m_list.ItemText(row, kColumnVolume)),
                           Narrow16(m_list.ItemText(row, kColumnFileSystem)), Narrow16(m_list.ItemText(row, kColumnSize)),
                           Narrow16(m_list.ItemText(row, kColumnStart)));
        bool raw = false;
        if (custom) {
            m_bCustomApplied = 1;
            CustomSettings settings;
            settings.m_strStartSector = Narrow16(ItemText(IDC_VOLUMES_START));
            settings.m_strEndSector = Narrow16(ItemText(IDC_VOLUMES_END));
            const int selected = m_treatAs.CurSel();
            if (selected >= 0) settings.m_strTreatAs = Narrow16(m_treatAs.ItemText(selected));
            raw = ApplyCustomSettings(*record, settings);
        }
        // Raw is tested first, so a volume with an unknown file system can still go on to raw
        // recovery; otherwise it is refused.
        if (raw) {
            if (m_services.pages.makeRawRecoveryPage) next = m_services.pages.makeRawRecoveryPage(*this);
        } else if (EqualsIgnoreAsciiCase(record->m_strFileSystem, kUnknownFileSystemName)) {
            m_services.prompts.Plain(m_hwnd, L"can not parse unknown volume");
        } else {
            auto page = std::make_unique<ParceModeNtfsDlg>(m_app, m_services, *this);
            page->m_nOriginDialogId = IDD_VOLUME_LIST_PAGE;
            next = Dialog::CreateOwned(std::move(page), m_hwnd);
        }
    }
    // Without a new page, whether refused or not created, this one stays visible for another try.
    if (next) {
        next->Show(SW_SHOW);
        Show(SW_HIDE);
    }
    m_pPartition.reset();
}

void PopulateDriveDlg::OnBnClickedBack() {
    // Back is disabled while a scan runs; the worker's end enables it again.
    if (ScanRunning()) return;
    FreeRowRecords();
    WizardPage::OnBack();
}

void PopulateDriveDlg::OnBack() { OnBnClickedBack(); }

void PopulateDriveDlg::OnBnClickedOk() {
    // The rows' records go only after the worker that fills them has ended.
    StopAndWaitForJobs();
    FreeRowRecords();
    WizardPage::OnOK();
}

void PopulateDriveDlg::OnOK() { OnBnClickedOk(); }

// A No leaves the page and a running scan as they are. A Yes leaves by the same way as Exit, which
// stops the worker and waits for it.
void PopulateDriveDlg::OnBnClickedCancel() {
    if (!AskToClose(ui::IPrompts::QuestionIcon::Information)) return;
    OpenHomePage();
    OnBnClickedOk();
}

void PopulateDriveDlg::OnCancel() { OnBnClickedCancel(); }

}  // namespace vanterra::wizard
