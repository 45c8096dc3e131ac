#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/raw/RawPageOwner.h"
#include "app/raw/SettingsFile.h"
#include "app/ui/CUseShGetFileInfo.h"
#include "app/ui/ImageButton.h"
#include "app/ui/ListView.h"
#include "app/ui/ProgressBar.h"
#include "app/ui/ResultTree.h"
#include "app/wizard/JobPage.h"
#include "engine/base/OutputFolder.h"
#include "engine/raw/myJpg.h"
#include "engine/scan/SaveWalk.h"

namespace vanterra::raw {

// The raw-recovery page (template 151): loads the signature settings files, carves the chosen
// volume on a worker, lists the found files by category, and saves the ticked ones.
//
// Each Parse makes a new engine and a new tree. The carve and the save run on the page's one
// worker, a job page's like the scan pages': Pause, Resume and Stop act on it, the close
// question holds it, and its end box waits for the answer. While it runs, Parse, Setting,
// Save and the file choice wait (disabled), and Exit, Close and Back stop the worker first.
// The engine reaches the page only through the tree sink (queued), the progress poster and
// its job.
class RawRecoveryDialog : public wizard::JobPage {
public:
    static constexpr UINT WM_RAW_JOB_DONE = WM_APP + 60;
    static constexpr wchar_t kDefaultSettingsName[] = L"FileSetting.txt";
    static constexpr wchar_t kStopText[] = L"Stop button pressed.Please wait for the process to stop";
    // The end box and status of a carve that Stop ended: the tree holds what was found so far.
    static constexpr wchar_t kCarveStoppedText[] =
        L"The carve was stopped before its end: the tree shows only what was found until then.";
    static constexpr char16_t kSavedStatus[] = u"%lld file(s) saved";
    static constexpr char16_t kSaveStoppedText[] = u"The save was stopped before its end: %lld file(s) saved.";
    static constexpr char16_t kBadRecordStatus[] = u"Record %lld of the settings file is not valid.";

    RawRecoveryDialog(wizard::CBrindleApp& app, wizard::Services& services, std::unique_ptr<RawPageOwner> owner);
    ~RawRecoveryDialog() override;

    void OnParse();
    void OnChooseSettingsFile();
    void OnSetting();
    void OnBrowseFolder();
    void OnSave();
    LRESULT OnTreeItemClicked(WPARAM flags, LPARAM item);
    void OnProgressPos(WPARAM position);
    void OnProgressRange(WPARAM low, LPARAM high);

    // Both return whether the file's types were loaded into the engine.
    bool LoadDefaultSettings(const std::wstring& path);
    bool LoadSettingsFile(const std::wstring& path);

    bool Busy() const;
    const myJpg* Carver() const { return m_pCarver.get(); }

    ui::ResultTree m_tree;
    ui::ListView m_list;
    ui::ProgressBar m_progress;

    std::wstring m_strSettingsPath;
    std::wstring m_strOutputFolder;
    SettingsFile m_settingsFile;
    std::unique_ptr<myJpg> m_pCarver;
    int m_nFolderIconIndex = 0;
    int m_nOriginDialogId = 0;

protected:
    BOOL OnInitDialog() override;
    bool OnButtonClicked(int id) override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    void SetStatus(const std::wstring& text) const override;
    std::wstring StopText() const override { return kStopText; }

private:
    enum class JobKind { None, Carve, Save };

    bool LoadInto(const std::wstring& path, bool userFile);
    // The controls that wait while the worker runs, and the four that show while it runs.
    void EnableWhileIdle(bool enable) const;
    void ShowJobControls(bool show) const;
    // Parse ended before a carve started.
    void EndParseEarly();
    void StartCarve();
    void OnJobDone(WPARAM outcome);
    void OnCarveDone(bool tableMade);
    void OnSaveDone();
    std::vector<std::size_t> TickedEntries() const;

    std::unique_ptr<RawPageOwner> m_owner;
    ui::CUseShGetFileInfo m_icons;
    ui::ImageButton m_parseButton;
    ui::ImageButton m_settingButton;
    ui::ImageButton m_saveButton;
    ui::ImageButton m_pauseButton;
    ui::ImageButton m_resumeButton;
    ui::ImageButton m_stopButton;
    std::unique_ptr<OutputFolder> m_outputFolder;
    JobKind m_job = JobKind::None;
    std::vector<SavedFile> m_saved;
    std::wstring m_badRecordStatus;
};

}  // namespace vanterra::raw
