#pragma once

#include <memory>
#include <string>

#include "app/ui/ProgressBar.h"
#include "app/ui/ProgressPoster.h"
#include "app/ui/WorkerJob.h"
#include "app/wizard/WizardPage.h"
#include "engine/disk/DiskExport.h"

namespace vanterra::wizard {

class VhdInputDialog;
enum class DiscoveryMode;

// The partition-search page (template 152): how the volumes are to be found, and the
// whole-disk export.
class DriveParsingModes : public WizardPage {
public:
    // The export's done message; wParam is the ExportOutcome kind, lParam its error code.
    static constexpr UINT WM_EXPORT_DONE = WM_APP + 10;

    DriveParsingModes(CBrindleApp& app, Services& services, VhdInputDialog& imagePage);
    ~DriveParsingModes() override;

    const std::wstring& ImagePath() const { return m_strImagePath; }
    const std::wstring& OutputPath() const { return m_strOutputPath; }
    bool ExportRunning() const { return JobRunning(); }

    void OnBnClickedRadioStandardScan();
    void OnBnClickedRadioAdvanceScan();
    void OnBnClickedCustomSetting();
    void OnBnClickedNext();
    void OnBnClickedStandardScan();
    void OnBnClickedAdvancedScan();

    void OnBnClickedSaveDiskImage();
    void OnBnClickedSaveImage();
    void OnBnClickedStop();

protected:
    BOOL OnInitDialog() override;
    bool OnButtonClicked(int id) override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    void StopAndWaitForJobs() override;
    ui::WorkerJob* PageJob() const override { return m_job.get(); }

private:
    void CreateVolumeListPage(DiscoveryMode discoveryMode);
    // The worker's body: copies the disk into the output file, posting only.
    LPARAM SaveDiskImageThread(Job& job);
    void OnExportDone(ExportOutcome::Kind kind, std::uint32_t errorCode);
    void EnableExportControls(bool enable) const;
    void CleanUpExport();

    std::wstring m_strImagePath;
    std::wstring m_strOutputPath;

    std::unique_ptr<ExportFile> m_exportFile;
    std::uint64_t m_nExportSectors = 0;
    std::unique_ptr<ui::ProgressPoster> m_poster;
    std::unique_ptr<ui::WorkerJob> m_job;
    ExportOutcome m_outcome;
    ui::ProgressBar m_progress;
};

}  // namespace vanterra::wizard
