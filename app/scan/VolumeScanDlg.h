#pragma once

#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/scan/CheckListFileList.h"
#include "app/scan/ResultTreeLazyTree.h"
#include "app/scan/ParserJobPage.h"
#include "app/scan/ScanPageOwner.h"
#include "app/scan/SearchHitQueue.h"
#include "app/ui/CCheckListCtrl.h"
#include "app/ui/CUseShGetFileInfo.h"
#include "app/ui/ComboBox.h"
#include "app/ui/Edit.h"
#include "app/ui/ImageButton.h"
#include "app/ui/ProgressBar.h"
#include "app/ui/ProgressPoster.h"
#include "app/ui/ResultTree.h"
#include "app/ui/StaticText.h"
#include "app/ui/WorkerJob.h"
#include "app/wizard/WizardPage.h"
#include "engine/base/OutputFolder.h"
#include "engine/fs/AdvancedChoice.h"
#include "engine/fs/EntriesView.h"
#include "engine/fs/ScanOutcome.h"
#include "engine/fs/VolumeParser.h"
#include "engine/scan/LazyTreeController.h"
#include "engine/scan/NameSearch.h"
#include "engine/scan/SaveWalk.h"

namespace vanterra::scan {

// The volume-scan page (template 139): makes (or, in Advanced mode, borrows) the parser the
// registry names for the chosen volume, scans it on a worker, then lets the user browse the
// result tree and the file list and save folders and files. The page holds one parser and
// never asks which file system it reads: its traits and the outcome of its scan say what
// differs.
//
// Threads: the worker only runs the parser's scan or rebuild; the parser reaches the
// page through the tree sink (queued, replayed here), the progress poster and its own job
// (stop and pause). Everything else, the end of the scan included, runs on this page's thread
// when the worker's done message arrives. Neither the page nor a parser goes while the worker
// runs: Exit and Close stop and wait, Back stops and finishes on the done message.
class VolumeScanDlg : public ParserJobPage, private SaveProgress {
public:
    static constexpr UINT WM_SCAN_DONE = WM_APP + 40;
    static constexpr UINT WM_SEARCH_HITS = WM_APP + 41;
    static constexpr UINT WM_SEARCH_FOLDER = WM_APP + 42;

    static constexpr wchar_t kWaitText[] = L"Please wait for other process to complete";
    static constexpr wchar_t kCompletedText[] = L"Scanning process completed...";
    // The end box and status of a scan that Stop ended: the tree holds what was found so far.
    static constexpr wchar_t kStoppedText[] =
        L"The scan was stopped before its end: the tree shows only what was found until then.";
    static constexpr wchar_t kStopText[] = L"stop button pressed.Please wait for the process to be stopped.";
    static constexpr wchar_t kSelectOutputFolderText[] = L"select output folder";
    static constexpr wchar_t kFolderPickerTitle[] = L"Please choose a folder.";
    static constexpr wchar_t kSearchFinishedText[] = L"Searching Finished";
    static constexpr wchar_t kInvalidPatternText[] =
        L"such characters are not allowed for search.Try again with different pattern.";
    // What the status line says when a search has ended, by how it ended (the number of hits).
    static constexpr char16_t kSearchEndedText[] = u"Searching Finished: %lld file(s) found.";
    static constexpr char16_t kSearchStoppedText[] = u"The search was stopped: %lld file(s) found until then.";
    static constexpr wchar_t kPatternRefusedText[] = L"The search did not run: the pattern is not valid.";
    static constexpr wchar_t kSaveDoneText[] = L"Saving process done";
    // The status after a save whose files were not all written whole (a box names them).
    static constexpr wchar_t kSaveIncompleteText[] = L"Saving process ended: not every file was written whole.";
    // The least time between two batches of search hits (ms).
    static constexpr UINT kSearchHitsInterval = 100;
    // The least time between two updates of the status and size texts during a save (ms).
    static constexpr ULONGLONG kSavingTextInterval = 50;

    // The scan modes of the recovery-mode page.
    static constexpr int kStandardMode = static_cast<int>(ScanMode::Standard);
    static constexpr int kAdvancedMode = static_cast<int>(ScanMode::Advanced);
    static constexpr int kDeepMode = static_cast<int>(ScanMode::Deep);

    VolumeScanDlg(wizard::CBrindleApp& app, wizard::Services& services, std::unique_ptr<ScanPageOwner> owner);
    ~VolumeScanDlg() override;

    // Buttons (Pause, Resume, Stop, Exit and Close are the job page's).
    void OnBnClickedSave();
    void OnBnClickedBrowse();
    void OnBnClickedDump();
    void OnBnClickedHelp();
    void OnBnClickedSearch();
    void OnProgressPos(WPARAM position);
    void OnProgressRange(WPARAM low, LPARAM high);

    // Tree and list.
    LRESULT OnTreeItemClicked(WPARAM flags, LPARAM item);
    LRESULT OnTvnItemexpandingTree(const NMTREEVIEWW& change);
    LRESULT OnNMDblclkTree();
    LRESULT OnTvnKeydownTree();
    void OnNMClickList(const NMITEMACTIVATE& click);
    void AddTopLevelPlaceholders();
    // The recycle-bin pass fills m_mapRecycleBinNames and renames records; it comes with its
    // own work item.
    void RestoreRecycleBinNames();

    // Saving, over the engine's walk.
    std::int64_t CountFiles(std::int64_t folder) const;
    // Saves the folder file by file; the report of files not written whole is kept in
    // m_incomplete.
    void SaveFolder(std::int64_t folder, const std::u16string& outputPath);

    // The one worker: the parser's scan, or its rebuild from the Advanced choice, as its traits
    // say for the mode; nothing for a mode with no scan.
    void ScanThread();
    AdvancedChoice ReadAdvancedChoice() const;
    // The search of the page's pattern over the active view, on the worker.
    void SearchThread();

    // The tree, the list and the saves read this view instead of the parser's own (tests hand
    // in a view whose extraction fails on purpose). Null goes back to the parser's.
    void UseEntriesView(EntriesView* view);

    bool SearchResultsShown() const { return m_controller.SearchResultsShown(); }
    // The parser of this page's scan: this page's own, or the advanced-options page's.
    VolumeParser* ActiveParser() const { return m_pActiveParser; }

    ui::ResultTree m_tree;
    ui::CCheckListCtrl m_list;
    ui::ProgressBar m_progress;
    ui::StaticText m_status;
    ui::Edit m_editVolumeData;
    ui::Edit m_editSearch;
    ui::StaticText m_staticFileSize;
    ui::Edit m_editOutputFolder;
    ui::ComboBox m_comboTfs;
    ui::ComboBox m_comboSectorsPerCluster;
    ui::ComboBox m_comboHeapOffset;

    int m_nScanMode = -1;
    std::map<std::wstring, std::wstring> m_mapRecycleBinNames;
    int m_nFolderIconIndex = 0;
    // Busy: 1 from the opening until a scan worker's end (on this page's thread only).
    std::uint8_t m_bScanRunning = 0;

protected:
    BOOL OnInitDialog() override;
    bool OnButtonClicked(int id) override;
    LRESULT OnNotify(const NMHDR& header) override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    void SetStatus(const std::wstring& text) const override;
    std::wstring StopText() const override { return kStopText; }
    bool JobOnlyReads() const override { return m_bSearchJob; }

private:
    void CopyAdvancedLists();
    void ChooseAndWireParser();
    void WireParser(VolumeParser& parser, readWriteInterface* reader);
    void StartJob(ui::WorkerJob::Work work);
    void OnScanDone();
    void OnJobDone(WPARAM outcome);
    void OnSearchDone(SearchEnd end);
    // The notice that ends a search.
    std::wstring SearchEndText(SearchEnd end) const;
    void AddSearchHits();
    void OnSearchHits();
    void OnSearchHitsTimer();
    // The tree greyed and Search and Save disabled while a top-level folder is searched.
    void ShowFolderSearched(bool searched);
    void RunEndSteps(const ScanOutcome& outcome);
    // The page is idle: the busy flag cleared, the buttons that act on a running job hidden
    // unless the outcome keeps them.
    void BecomeIdle(bool hideJobControls = true);
    const EntriesView* ActiveView() const;
    // The tree and the list read the active view, by the parser's rules.
    void ShowEntries();
    void SaveDoubleClickedFile(std::int64_t key);
    // SaveProgress: the progress line follows the walk.
    void BeforeFile(std::int64_t counter, const SavedFile& file) override;
    void AfterFile(const SavedFile& file) override;

    std::unique_ptr<ScanPageOwner> m_owner;
    ui::CUseShGetFileInfo m_icons;
    ui::ImageButton m_searchButton;
    ui::ImageButton m_saveButton;
    ui::ImageButton m_pauseButton;
    ui::ImageButton m_resumeButton;
    ResultTreeLazyTree m_lazyTree{m_tree};
    CheckListFileList m_fileList{m_list};
    LazyTreeController m_controller{m_lazyTree, m_fileList, m_icons};
    std::unique_ptr<OutputFolder> m_outputFolder;
    // The parser this page made; a borrowed one is never deleted here.
    std::unique_ptr<VolumeParser> m_ownParser;
    EntriesView* m_pInjectedView = nullptr;
    // The running job is a search, not a scan.
    bool m_bSearchJob = false;
    std::unique_ptr<SearchHitQueue> m_searchHits;
    std::int64_t m_nSearchHitCount = 0;
    bool m_bFolderSearched = false;
    COLORREF m_treeBackground = CLR_NONE;
    COLORREF m_treeText = CLR_NONE;
    // How the worker's scan ended: written by the worker, read after its done message.
    ScanOutcome m_outcome;
    // The save's texts: the folder saved into, when the texts last changed, and whether the
    // size text shows.
    std::u16string m_savingInto;
    ULONGLONG m_lastSavingShown = 0;
    bool m_fileSizeShown = false;
    // What the report after a save needs, gathered file by file.
    IncompleteFiles m_incomplete{kReportedPaths};
};

}  // namespace vanterra::scan
