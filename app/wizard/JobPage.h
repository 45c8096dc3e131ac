#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "app/ui/ImageButton.h"
#include "app/ui/ProgressPoster.h"
#include "app/ui/WorkerJob.h"
#include "app/wizard/WizardPage.h"
#include "engine/base/Job.h"

namespace vanterra::wizard {

// What the pages that run their work on one worker with Pause, Resume and Stop share (the
// advanced-options page's candidate search, the volume-scan page's scan and search, the
// raw-recovery page's carve and save): the three buttons act on the worker's job (and on the
// job the work itself polls, a parser's), the close question holds the job while it is up and
// the job's end waits for its answer, and neither the page nor what the worker uses goes while
// the job runs: Exit and Close stop and wait, Back stops and lets the done message finish it.
class JobPage : public WizardPage {
public:
    static constexpr wchar_t kPauseText[] = L"Pause button pressed";
    static constexpr wchar_t kResumeText[] = L"Resume button pressed";
    // How long Exit waits for a job that only reads before it ends the program anyway.
    static constexpr DWORD kReadingJobExitWaitMs = 3000;

    using WizardPage::WizardPage;

    void OnBnClickedPause();
    void OnBnClickedResume();
    void OnBnClickedStop();
    void OnBnClickedOk();
    void OnBnClickedCancel();

    bool JobRunning() const override;

    std::unique_ptr<ui::WorkerJob> m_pWorkerThread;

protected:
    void OnOK() override;
    void OnCancel() override;
    void OnBack() override;
    void StopAndWaitForJobs() override;
    ui::WorkerJob* PageJob() const override { return m_pWorkerThread.get(); }

    // An image button of the page's own (Pause, Resume, Search, Save) with its tooltip.
    void AddPageButton(ui::ImageButton& button, int id, UINT image, const wchar_t* tooltip);

    // Starts `work` on the page's worker; false when it could not start.
    bool StartWorker(ui::WorkerJob::Work work);
    // The head of a done handler: false when the message waits for the answer to a question
    // that is up (it comes again afterwards). Otherwise the job is over and the worker's last
    // progress and status are shown.
    bool TakeJobEnd(UINT message, WPARAM wParam, LPARAM lParam);
    // After TakeJobEnd: true when the page is going (Exit waits for this end, or Back finishes
    // now), so the end shows nothing.
    bool LeavingAfterJob();

    virtual void SetStatus(const std::wstring& text) const = 0;
    // The status Stop shows.
    virtual std::wstring StopText() const = 0;
    // Whether Stop acts at all (a parser page without a parser has nothing to stop).
    virtual bool CanStop() const { return true; }
    // The running job only reads (a search): Exit need not wait for it to its end.
    virtual bool JobOnlyReads() const { return false; }
    // Back or Exit has begun.
    virtual void BeforeLeaving() {}

    // Whether a stop was asked of the job that ran last.
    bool StopRequested() const;

    std::unique_ptr<ui::ProgressPoster> m_poster;
    // A worker was started and its done message has not been handled yet.
    bool m_bJobActive = false;
    // Exit or Back has begun: the done message only ends the job.
    bool m_bLeaving = false;
    bool m_bBackPending = false;
};

}  // namespace vanterra::wizard
