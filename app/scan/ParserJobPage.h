#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "app/ui/ImageButton.h"
#include "app/ui/ProgressPoster.h"
#include "app/ui/WorkerJob.h"
#include "app/wizard/WizardPage.h"
#include "engine/fs/VolumeParser.h"

namespace vanterra::scan {

// What the pages that run a parser's job on their one worker share (the advanced-options page's
// candidate search, the volume-scan page's scan, rebuild and search): Pause, Resume and Stop act
// on the worker's job and the parser's, the close question holds the job while it is up, and
// neither the page nor the parser goes while the job runs: Exit and Close stop and wait, Back
// stops and lets the page's done message finish it.
class ParserJobPage : public wizard::WizardPage {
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

    bool JobRunning() const;

    std::unique_ptr<ui::WorkerJob> m_pWorkerThread;
    // The parser the job runs on (the page's own or a borrowed one); null until there is one.
    VolumeParser* m_pActiveParser = nullptr;

protected:
    void OnOK() override;
    void OnCancel() override;
    void OnBack() override;
    void StopAndWaitForJobs() override;
    void HoldJob(bool hold) override;

    // An image button of the page's own (Pause, Resume, Search, Save) with its tooltip.
    void AddPageButton(ui::ImageButton& button, int id, UINT image, const wchar_t* tooltip);

    virtual void SetStatus(const std::wstring& text) const = 0;
    // The status Stop shows.
    virtual std::wstring StopText() const = 0;
    // The running job only reads (a search): Exit need not wait for it to its end.
    virtual bool JobOnlyReads() const { return false; }
    // Back or Exit has begun.
    virtual void BeforeLeaving() {}

    std::unique_ptr<ui::ProgressPoster> m_poster;
    // A worker was started and its done message has not been handled yet.
    bool m_bJobActive = false;
    // Exit or Back has begun: the done message only ends the job.
    bool m_bLeaving = false;
    bool m_bBackPending = false;

private:
    void PauseWorker(bool pause);

    // The close question paused the job (and resumes it after No).
    bool m_bHeldForQuestion = false;
};

}  // namespace vanterra::scan
