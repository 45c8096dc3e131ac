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
#include "app/scan/ScanPageOwner.h"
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
#include "engine/fs/EntriesView.h"
#include "engine/fs/ParserBase.h"
#include "engine/fs/ntfs/ntfs.h"
#include "engine/scan/LazyTreeController.h"
#include "engine/scan/SaveWalk.h"

namespace vanterra {
// The other file systems' parsers; each arrives with its own work item and fills its slot.
class HFSP;
class Fat16Class;
class Fat32Class;
class Fat64Class;
class ext2Class;
}  // namespace vanterra

namespace vanterra::scan {

// The volume-scan page (template 139): chooses the parser for the chosen volume, scans it on a
// worker, then lets the user browse the result tree and the file list and save folders and
// files.
//
// Threads: the worker only runs the engine's scan order on the parser; the parser reaches the
// page through the tree sink (queued, replayed here), the progress poster and its own job
// (stop and pause). Everything else, the end of the scan included, runs on this page's thread
// when the worker's done message arrives. Neither the page nor a parser goes while the worker
// runs: Exit and Close stop and wait, Back stops and finishes on the done message.
class VolumeScanDlg : public wizard::WizardPage {
public:
    static constexpr UINT WM_SCAN_DONE = WM_APP + 40;

    static constexpr wchar_t kWaitText[] = L"Please wait for other process to complete";
    static constexpr wchar_t kCompletedText[] = L"Scanning process completed...";
    static constexpr wchar_t kSelectOutputFolderText[] = L"select output folder";
    static constexpr wchar_t kFolderPickerTitle[] = L"Please choose a folder.";
    // The report after a save whose files did not all come out whole: the count, then the
    // first few paths (relative to the saved folder), one a line.
    static constexpr char16_t kIncompleteFilesText[] =
        u"%lld file(s) could not be saved completely (not written, or parts that could not be read were written as zeros):";
    static constexpr std::size_t kReportedPaths = 5;
    // The least time between two updates of the status and size texts during a save (ms).
    static constexpr ULONGLONG kSavingTextInterval = 50;

    // The scan modes of the recovery-mode page.
    static constexpr int kStandardMode = 1;
    static constexpr int kAdvancedMode = 2;
    static constexpr int kDeepMode = 3;

    // What the Advanced rebuild works from: the candidate's position in the candidate list and
    // the sectors per cluster chosen (0: the volume's own).
    struct AdvancedChoice {
        std::int64_t candidate = -1;
        std::int64_t sectorsPerCluster = 0;
    };

    VolumeScanDlg(wizard::CBrindleApp& app, wizard::Services& services, std::unique_ptr<ScanPageOwner> owner);
    ~VolumeScanDlg() override;

    // Buttons.
    void OnBnClickedPause();
    void OnBnClickedResume();
    void OnBnClickedStop();
    void OnBnClickedOk();
    void OnBnClickedCancel();
    void OnBnClickedSave();
    void OnBnClickedBrowse();
    void OnBnClickedDump();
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
    std::int64_t CountNtfsFiles(std::int64_t folder) const;
    std::vector<SavedFile> SaveNtfsFolder(std::int64_t folder, const std::u16string& outputPath);
    bool MakeSubFolder(std::u16string_view name, const std::u16string& parentPath, std::u16string& made);

    // Workers: the job of the current mode on the NTFS parser.
    void NtfsScanThread();
    void NtfsAdvancedScanThread();
    AdvancedChoice ReadAdvancedChoice() const;

    // The tree, the list and the saves read this view instead of the parser's own (tests hand
    // in a view whose extraction fails on purpose). Null goes back to the parser's.
    void UseEntriesView(EntriesView* view);

    bool JobRunning() const;
    bool SearchResultsShown() const { return m_controller.SearchResultsShown(); }
    ParserBase* ActiveParser() const { return m_pActiveParser; }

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

    std::unique_ptr<ui::WorkerJob> m_pWorkerThread;
    ParserBase* m_pActiveParser = nullptr;
    int m_nScanMode = -1;
    HFSP* m_pHfs = nullptr;
    ntfs* m_pNtfs = nullptr;
    Fat16Class* m_pFat16 = nullptr;
    Fat32Class* m_pFat32 = nullptr;
    Fat64Class* m_pExFat = nullptr;
    ext2Class* m_pExt = nullptr;
    std::map<std::wstring, std::wstring> m_mapRecycleBinNames;
    int m_nFolderIconIndex = 0;
    // Busy: 1 from the opening until a scan worker's end (on this page's thread only).
    std::uint8_t m_bScanRunning = 0;

protected:
    BOOL OnInitDialog() override;
    bool OnPageCommand(int id, int code, HWND control) override;
    LRESULT OnNotify(const NMHDR& header) override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    void OnOK() override;
    void OnCancel() override;
    void OnBack() override;
    void StopAndWaitForJobs() override;

private:
    void AddPageButton(ui::ImageButton& button, int id, UINT image, const wchar_t* tooltip);
    void CopyAdvancedLists();
    void ChooseAndWireParser();
    void WireParser(ParserBase& parser, readWriteInterface* reader);
    void StartJob(ui::WorkerJob::Work work);
    void OnScanDone();
    void SetStatus(const std::wstring& text) const;
    const EntriesView* ActiveView() const;
    void SaveDoubleClickedFile(std::int64_t key);
    void ShowSavingFile(std::int64_t counter, const SavedFile& file, const std::u16string& outputPath);
    void ClearFileSize();
    void ReportIncompleteFiles(const std::vector<SavedFile>& files);

    std::unique_ptr<ScanPageOwner> m_owner;
    ui::CUseShGetFileInfo m_icons;
    ui::ImageButton m_searchButton;
    ui::ImageButton m_saveButton;
    ui::ImageButton m_pauseButton;
    ui::ImageButton m_resumeButton;
    ResultTreeLazyTree m_lazyTree{m_tree};
    CheckListFileList m_fileList{m_list};
    LazyTreeController m_controller{m_lazyTree, m_fileList, m_icons};
    std::unique_ptr<ui::ProgressPoster> m_poster;
    std::unique_ptr<OutputFolder> m_outputFolder;
    // The parser this page made (Standard and Deep); a borrowed one is never deleted here.
    std::unique_ptr<ntfs> m_ownNtfs;
    EntriesView* m_pInjectedView = nullptr;
    // A worker was started and its done message has not been handled yet.
    bool m_bJobActive = false;
    bool m_bAdvancedRun = false;
    // Exit or Back has begun: the done message only ends the job.
    bool m_bLeaving = false;
    bool m_bBackPending = false;
    // The save's texts: the newest "saving File  " text, when the texts last changed, and
    // whether the size text shows.
    std::wstring m_savingStatus;
    ULONGLONG m_lastSavingShown = 0;
    bool m_fileSizeShown = false;
};

}  // namespace vanterra::scan
