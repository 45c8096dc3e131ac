#include "app/wizard/JobPage.h"

#include <utility>

namespace vanterra::wizard {

void JobPage::AddPageButton(ui::ImageButton& button, int id, UINT image, const wchar_t* tooltip) {
    button.Attach(Item(id));
    button.SetImage(image);
    m_tips.Add(button.Handle(), tooltip);
}

bool JobPage::JobRunning() const { return m_bJobActive && m_pWorkerThread && m_pWorkerThread->Running(); }

bool JobPage::StartWorker(ui::WorkerJob::Work work) {
    if (!m_pWorkerThread) return false;
    if (m_poster) m_poster->HoldStatus(false);
    m_bJobActive = m_pWorkerThread->Start(std::move(work));
    return m_bJobActive;
}

bool JobPage::TakeJobEnd(UINT message, WPARAM wParam, LPARAM lParam) {
    if (DeferWhileAsking(message, wParam, lParam)) return false;
    m_bJobActive = false;
    if (m_poster) m_poster->Flush();
    return true;
}

bool JobPage::LeavingAfterJob() {
    if (m_bLeaving) return true;
    if (!m_bBackPending) return false;
    WizardPage::OnBack();
    return true;
}

bool JobPage::StopRequested() const {
    const Job* work = WorkJob();
    return (work && work->StopRequested()) || (m_pWorkerThread && m_pWorkerThread->Control().StopRequested());
}

void JobPage::OnBnClickedPause() {
    // A pause holds the worker at its next check; it never freezes a thread from outside.
    if (!JobRunning()) return;
    PauseJob(true);
    // The worker's texts posted before the pause took hold must not hide it.
    if (m_poster) m_poster->HoldStatus(true);
    SetStatus(kPauseText);
}

void JobPage::OnBnClickedResume() {
    if (!JobRunning()) return;
    PauseJob(false);
    if (m_poster && !StopRequested()) m_poster->HoldStatus(false);
    SetStatus(kResumeText);
}

void JobPage::OnBnClickedStop() {
    if (!CanStop()) return;
    // Also releases a pause; the worker goes on through its last steps to its done message.
    if (Job* work = WorkJob()) work->RequestStop();
    if (JobRunning()) {
        m_pWorkerThread->Stop();
        // Held until the job's end: the worker's last texts would read as if it went on.
        if (m_poster) m_poster->HoldStatus(true);
    }
    SetStatus(StopText());
}

void JobPage::StopAndWaitForJobs() {
    if (Job* work = WorkJob()) work->RequestStop();
    if (!m_pWorkerThread) return;
    m_pWorkerThread->Stop();
    // A reading job sees its stop between steps, but one step can run long (a pathological
    // pattern on one name); it writes nothing, so the program may end under it.
    if (JobOnlyReads() && JobRunning() && !m_pWorkerThread->Wait(kReadingJobExitWaitMs)) ExitProcess(0);
    m_pWorkerThread->Wait();
}

void JobPage::OnBnClickedOk() {
    // Messages pumped while waiting may bring a second Exit; the first one finishes.
    if (m_bLeaving) return;
    m_bLeaving = true;
    BeforeLeaving();
    if (Job* work = WorkJob()) {
        work->RequestStop();
        SetStatus(L"All thread Stopped");
    }
    StopAndWaitForJobs();
    DestroyWindow(m_hwnd);  // the page deletes itself, and what it owns with it
    PostQuitMessage(0);
}

void JobPage::OnOK() { OnBnClickedOk(); }

void JobPage::OnBnClickedCancel() {
    if (m_bLeaving || !AskToClose()) return;
    OpenHomePage();
    OnBnClickedOk();
}

void JobPage::OnCancel() { OnBnClickedCancel(); }

void JobPage::OnBack() {
    if (m_bLeaving || m_bBackPending) return;
    BeforeLeaving();
    if (JobRunning()) {
        // The page goes when the worker has ended (the done message).
        m_bBackPending = true;
        OnBnClickedStop();
        return;
    }
    WizardPage::OnBack();
}

}  // namespace vanterra::wizard
