#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/ui/ComboBox.h"
#include "app/ui/ListView.h"
#include "app/ui/ProgressBar.h"
#include "app/ui/ProgressPoster.h"
#include "app/ui/WorkerJob.h"
#include "app/wizard/WizardPage.h"
#include "engine/disk/Partition.h"
#include "engine/disk/VolumeInfo.h"
#include "engine/disk/VolumeSink.h"

namespace vanterra::wizard {

class DriveParsingModes;

// How the volume-list page finds the volumes: from the partition table, or by a scan of the
// disk for boot sectors.
enum class DiscoveryMode { None, Standard, Advanced };

// The volume-list page (template 134): lists the disk's volumes from the partition table or
// from a scan for boot sectors, lets the user correct the chosen one, and goes on to the
// recovery-mode or the raw-recovery page.
//
// A row's data is a key, never an address: after a partition-table read the index of its
// record in m_volumes, after a boot-sector scan the key of the row's own copy in
// m_rowRecords.
class PopulateDriveDlg : public WizardPage, private VolumeSink, private StatusSink {
public:
    // The scan's messages to this page: a found volume is waiting, the worker has ended.
    static constexpr UINT WM_VOLUMES_FOUND = WM_APP + 20;
    static constexpr UINT WM_SCAN_DONE = WM_APP + 21;

    PopulateDriveDlg(CBrindleApp& app, Services& services, DriveParsingModes& owner);
    ~PopulateDriveDlg() override;

    DriveParsingModes& OwnerPage() const { return m_owner; }
    bool ScanRunning() const { return JobRunning(); }
    // Replaces the application's reader by a new one for the chosen image (not yet opened).
    bool BuildReader();

    VolumeInfo* m_pSelectedVolume = nullptr;
    std::unique_ptr<Partition> m_pPartition;
    std::vector<VolumeInfo> m_volumes;
    std::uint8_t m_bGptFormat = 0;
    std::wstring m_strImagePath;
    std::int64_t m_nCustomStartSector = 0;
    std::int64_t m_nCustomEndSector = 0;
    std::uint8_t m_bKeepVolumeSize = 0;
    DiscoveryMode m_nDiscoveryMode = DiscoveryMode::None;
    std::uint8_t m_bCustomApplied = 0;

    void OnBnClickedStandardScan();
    void OnBnClickedAdvancedScan();
    void OnBnClickedStop();
    void OnBnClickedNext();
    void OnBnClickedBack();
    void OnBnClickedOk();
    void OnBnClickedCancel();
    void OnBnClickedFilterEntries();
    void OnBnClickedAddCustomVolume();
    void OnBnClickedCustomSettings();
    void OnLvnItemchangedVolumeList();
    void OnNMClickVolumeList(int row);
    void OnDeltaposSpinStartSector(int delta);
    void OnDeltaposSpinEndSector(int delta);
    void OnProgressPos(WPARAM position);
    void OnProgressRange(WPARAM low, LPARAM high);

protected:
    BOOL OnInitDialog() override;
    bool OnButtonClicked(int id) override;
    LRESULT OnNotify(const NMHDR& header) override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    void OnOK() override;
    void OnCancel() override;
    void OnBack() override;
    void StopAndWaitForJobs() override;
    ui::WorkerJob* PageJob() const override { return m_job.get(); }
    Job* WorkJob() const override { return m_pPartition ? &m_pPartition->m_bStop : nullptr; }

private:
    // The finder's sinks. AppendVolume runs on the worker during a scan: it only queues.
    void AppendVolume(const VolumeInfo& volume, bool insertRowAtTop) override;
    void SetStatus(std::u16string_view text) override;
    void TakeFoundVolumes();
    // Tells the user, once per image, that the image is damaged when what was read shows it.
    void TellDamage(const std::vector<VolumeInfo>& tableVolumes);

    LPARAM ScanBootSectorsThread();
    void OnScanDone();

    // Rows: a new row at `position` for `record`, its data a key as the mode wants.
    void InsertRow(int position, const VolumeInfo& record, std::size_t indexInVolumes);
    VolumeInfo* RecordOfRow(int row);
    void FreeRowRecords();
    void EnableCustomControls(bool enable) const;
    void StepSectorEdit(int editId, int delta) const;

    DriveParsingModes& m_owner;
    ui::ListView m_list;
    ui::ComboBox m_treatAs;
    ui::ProgressBar m_progress;

    std::map<LPARAM, VolumeInfo> m_rowRecords;
    LPARAM m_nextRowKey = 0;

    std::mutex m_foundMutex;
    std::deque<std::pair<VolumeInfo, bool>> m_found;
    DWORD m_uiThread = 0;

    std::unique_ptr<ui::ProgressPoster> m_poster;
    std::unique_ptr<ui::WorkerJob> m_job;
};

}  // namespace vanterra::wizard
