/*
 * Searches a volume for candidate file-system layouts on a worker thread and lets the user choose
 * among the results. OnInitDialog sets up the controls and, once it has a parser with an advanced
 * row and a disk reader, connects the parser to the poster and starts the worker. The worker
 * leaves its findings in m_result; WM_CANDIDATES_DONE then leads through OnMessage and
 * OnCandidatesDone to ShowOffer, which fills the three lists. Next checks the selections and swaps
 * this page for the scan page.
 */
#include "app/scan/advanceOptions.h"

#include <utility>

#include "app/res/AdvancedOptionsIds.h"
#include "app/scan/AdvancedOptionsScanOwner.h"
#include "app/ui/Messages.h"
#include "engine/base/NumberText.h"
#include "engine/base/Utf16.h"
#include "engine/fs/ParserRegistry.h"

namespace vanterra::scan {
namespace {

std::wstring Wide(std::u16string_view text) { return Utf16ToWide(text); }

}  // namespace

advanceOptions::advanceOptions(wizard::CBrindleApp& app, wizard::Services& services, wizard::ParceModeNtfsDlg& owner)
    : ParserJobPage(IDD_ADVANCED_OPTIONS_PAGE, app, services, owner.Handle()), m_ownerPage(owner) {}

advanceOptions::~advanceOptions() {
    // The worker uses the parser and the poster: it ends before either goes.
    if (m_pActiveParser) m_pActiveParser->m_bStop.RequestStop();
    m_pWorkerThread.reset();
    // The plain pointer is cleared before its owner frees the parser, so it is never left
    // dangling.
    m_pActiveParser = nullptr;
    m_pParser.reset();
    // The poster goes last because the parser holds raw pointers to it in m_hNotifyWnd and
    // m_pStatusWnd.
    m_poster.reset();
}

// ---- opening ----

BOOL advanceOptions::OnInitDialog() {
    SetUpPage();
    AddPageButton(m_pauseButton, IDC_ADV_PAUSE, 168, L"Pause");
    AddPageButton(m_resumeButton, IDC_ADV_RESUME, 169, L"Resume");
    AddImageButton(IDC_ADV_STOP, ImageButtonKind::Stop);
    AddImageButton(IDC_ADV_NEXT, ImageButtonKind::Next);
    AddImageButton(IDC_ADV_BACK, ImageButtonKind::Back);
    m_comboTfs.Attach(Item(IDC_ADV_CANDIDATES));
    m_comboSectorsPerCluster.Attach(Item(IDC_ADV_SECTORS_PER_CLUSTER));
    m_comboHeapOffset.Attach(Item(IDC_ADV_HEAP_OFFSET));
    m_progress.Attach(Item(IDC_ADV_PROGRESS));
    m_status.Attach(Item(IDC_ADV_STATUS));
    ShowWholeTextOnHover(IDC_ADV_STATUS);

    m_bStopRequested = 0;
    // ShowOffer turns these two on again when it meets an EnableBackNext step.
    EnableItem(IDC_ADV_NEXT, false);
    EnableItem(IDC_ADV_BACK, false);
    // Hidden before the early returns below, so a page with no search shows none of these; the row
    // decides later which of them appear.
    for (int id : {IDC_ADV_SECTORS_PER_CLUSTER_LABEL, IDC_ADV_SECTORS_PER_CLUSTER, IDC_ADV_HEAP_OFFSET_LABEL,
                   IDC_ADV_HEAP_OFFSET})
        ShowItem(id, false);
    // The limit is read once, as the page opens; a later change of the owner's text does not reach
    // this search.
    m_nMaxFileSystems = MaxFileSystemsFromText(WideToUtf16(m_ownerPage.MaxFileSystemsText()));

    // Only a parser with an advanced row is served; for any other name nothing is made.
    const VolumeInfo& volume = m_ownerPage.m_volumeInfo;
    std::unique_ptr<VolumeParser> parser = MakeParser(volume.m_strFileSystem);
    // Both the outer value and the pointer inside it are tested, since the next statement
    // dereferences twice. Returning here leaves m_pActiveParser null, which makes Next do nothing.
    if (!parser || !parser->Traits().advanced || *parser->Traits().advanced == nullptr) return TRUE;
    const AdvancedOfferRow& row = **parser->Traits().advanced;
    readWriteInterface* reader = m_app.m_pDiskReader.get();
    if (!reader) {
        if (!row.noReaderNotice.empty()) m_services.prompts.Plain(m_hwnd, Wide(row.noReaderNotice));
        return TRUE;
    }
    // Set only after the reader is known to exist, so a non-null m_row means that this page got as
    // far as preparing a search.
    m_row = &row;
    ShowItem(IDC_ADV_SECTORS_PER_CLUSTER_LABEL, row.sectorsPerClusterLabelShown);
    ShowItem(IDC_ADV_SECTORS_PER_CLUSTER, true);
    ShowItem(IDC_ADV_HEAP_OFFSET_LABEL, row.heapShown);
    ShowItem(IDC_ADV_HEAP_OFFSET, row.heapShown);
    if (!row.candidateLabel.empty()) SetItemText(IDC_ADV_CANDIDATES_LABEL, Wide(row.candidateLabel));
    const std::u16string_view selected = parser->Traits().selectedStatus.value_or(u"");
    if (!selected.empty()) SetStatus(Wide(selected));

    // The page takes ownership before the worker gets its raw pointer, so the parser outlives this
    // function.
    m_pParser = std::move(parser);
    m_pActiveParser = m_pParser.get();
    m_poster = std::make_unique<ui::ProgressPoster>(m_hwnd, Item(IDC_ADV_STATUS));
    // All parser fields are set before StartWorker, because from then on the worker thread uses
    // the same object without a lock here.
    m_pActiveParser->m_volumeInfo = volume;
    m_pActiveParser->m_pTree = nullptr;
    m_pActiveParser->m_hNotifyWnd = m_poster.get();
    m_pActiveParser->m_pStatusWnd = m_poster.get();
    m_pActiveParser->m_pReader = reader;
    m_pActiveParser->m_bStop.Reset();

    m_pWorkerThread = std::make_unique<ui::WorkerJob>(m_hwnd, WM_CANDIDATES_DONE);
    // The parser pointer, reader and limit are captured by value, so the worker does not read the
    // page's members for them; it needs the page only to store m_result.
    VolumeParser* searched = m_pActiveParser;
    const std::int32_t most = m_nMaxFileSystems;
    StartWorker([this, searched, reader, most](Job&) -> LPARAM {
        m_result = searched->FindCandidates(reader, most);
        return 0;
    });
    return TRUE;
}

// ---- the search's end ----

void advanceOptions::OnCandidatesDone() {
    // The order counts: LeavingAfterJob is asked only once TakeJobEnd has accepted the message.
    // When the page is being left, the lists stay unfilled.
    if (!TakeJobEnd(WM_CANDIDATES_DONE, 0, 0) || LeavingAfterJob()) return;
    if (m_row) ShowOffer(BuildOffer(m_result, *m_row));
}

// Each list is emptied, filled and only then given its selection, because the selection is an
// index into the new items.
void advanceOptions::ShowOffer(const AdvancedOffer& offer) {
    m_comboTfs.ResetContent();
    for (const OfferItem& item : offer.candidates) m_comboTfs.AddString(Wide(item.text));
    m_comboTfs.SetCurSel(offer.candidateSelection);
    m_comboSectorsPerCluster.ResetContent();
    for (const std::int64_t value : offer.sectorsPerCluster)
        m_comboSectorsPerCluster.AddString(Wide(FormatText(u"%lld", {value})));
    m_comboSectorsPerCluster.SetCurSel(offer.sectorsPerClusterSelection);
    m_comboHeapOffset.ResetContent();
    for (const OfferItem& item : offer.heaps) m_comboHeapOffset.AddString(Wide(item.text));
    m_comboHeapOffset.SetCurSel(offer.heapSelection);

    // The status says the search has ended before the box comes, so the search's last working
    // text does not stand under the box or after it.
    SetStatus(offer.status ? Wide(*offer.status) : kSearchEndedText);
    // The steps run in the order the offer gives, so the offer decides whether the buttons come on
    // before or after the box.
    for (const AdvancedEndStep step : offer.endSteps) {
        switch (step) {
        case AdvancedEndStep::EnableBackNext:
            EnableItem(IDC_ADV_BACK, true);
            EnableItem(IDC_ADV_NEXT, true);
            break;
        case AdvancedEndStep::Box: m_services.prompts.Information(m_hwnd, Wide(offer.box)); break;
        case AdvancedEndStep::HideProgress:
            for (int id : {IDC_ADV_PROGRESS, IDC_ADV_STOP, IDC_ADV_PAUSE, IDC_ADV_RESUME}) ShowItem(id, false);
            break;
        case AdvancedEndStep::Status: break;  // shown before the box
        }
    }
}

// ---- commands and messages ----

bool advanceOptions::OnButtonClicked(int id) {
    switch (id) {
    case kHelpButtonId: OnBnClickedHelp(); return true;
    case IDC_ADV_PAUSE: OnBnClickedPause(); return true;
    case IDC_ADV_RESUME: OnBnClickedResume(); return true;
    case IDC_ADV_STOP: OnBnClickedStop(); return true;
    case IDC_ADV_NEXT: OnBnClickedNext(); return true;
    case IDC_ADV_BACK: OnBack(); return true;
    // Any other id is left to the base page.
    default: return WizardPage::OnButtonClicked(id);
    }
}

bool advanceOptions::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (message) {
    case ui::WM_PROGRESS_POS: m_progress.SetPos(static_cast<int>(wParam)); break;
    case ui::WM_PROGRESS_RANGE: m_progress.SetRange32(static_cast<int>(wParam), static_cast<int>(lParam)); break;
    case WM_CANDIDATES_DONE: OnCandidatesDone(); break;
    // False tells the caller that the message was not handled here; result is then left untouched.
    default: return false;
    }
    result = 0;
    return true;
}

void advanceOptions::SetStatus(const std::wstring& text) const { SetItemText(IDC_ADV_STATUS, text); }

void advanceOptions::OnBnClickedHelp() { OnHelpMenu(); }

void advanceOptions::OnBnClickedNext() {
    // No scan page opens while the search still runs or when no parser was made, since that page
    // borrows the parser.
    if (JobRunning() || !m_pActiveParser) return;
    // Where a heap list is shown, a heap is enough: the rebuild reads the entry sets in the heap
    // when no copy of the FAT is left.
    const bool heapChosen = m_row && m_row->heapShown && m_comboHeapOffset.CurSel() >= 0;
    // Sectors per cluster must be chosen in every case. With candidate -1, heap 0 and sectors per
    // cluster 0 the page goes on; with candidate -1 and no heap list shown it stays, whatever the
    // other lists hold.
    if ((m_comboTfs.CurSel() < 0 && !heapChosen) || m_comboSectorsPerCluster.CurSel() < 0) return;
    ui::Dialog* next = MakeAdvancedScanPage(m_app, m_services, *this);
    // The new page is made before this one is hidden, so a failed creation leaves this page on
    // screen.
    if (!next) return;
    next->Show(SW_SHOW);
    Show(SW_HIDE);
}

AdvancedChoiceLists advanceOptions::Lists() const {
    AdvancedChoiceLists lists;
    // This order fixes what each index of the copy means. The loop is bounded by lists.lists, so
    // that array must not be longer than this one.
    const ui::ComboBox* combos[] = {&m_comboTfs, &m_comboSectorsPerCluster, &m_comboHeapOffset};
    for (std::size_t i = 0; i < lists.lists.size(); ++i) {
        for (int item = 0; item < combos[i]->Count(); ++item) lists.lists[i].items.push_back(combos[i]->ItemText(item));
        lists.lists[i].selection = combos[i]->CurSel();
    }
    return lists;
}

ui::Dialog* MakeAdvancedOptionsPage(wizard::CBrindleApp& app, wizard::Services& services,
                                    wizard::ParceModeNtfsDlg& owner) {
    return ui::Dialog::CreateOwned(std::make_unique<advanceOptions>(app, services, owner), owner.Handle());
}

}  // namespace vanterra::scan
