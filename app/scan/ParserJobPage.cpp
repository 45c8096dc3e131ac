#include "app/scan/ParserJobPage.h"

namespace vanterra::scan {

void ParserJobPage::AddPageButton(ui::ImageButton& button, int id, UINT image, const wchar_t* tooltip) {
    button.Attach(Item(id));
    button.SetImage(image);
    m_tips.Add(button.Handle(), tooltip);
}

bool ParserJobPage::JobRunning() const { return m_bJobActive && m_pWorkerThread && m_pWorkerThread->Running(); }

void ParserJobPage::PauseWorker(bool pause) {
    if (pause) {
        m_pWorkerThread->Pause();
        if (m_pActiveParser) m_pActiveParser->m_bStop.Pause();
    } else {
        m_pWorkerThread->Resume();
        if (m_pActiveParser) m_pActiveParser->m_bStop.Resume();
    }
}

void ParserJobPage::HoldJob(bool hold) {
    if (hold) {
        // A job the user paused stays paused whatever the answer.
        m_bHeldForQuestion = JobRunning() && !m_pWorkerThread->Paused();
        if (m_bHeldForQuestion) PauseWorker(true);
        return;
    }
    if (m_bHeldForQuestion && JobRunning()) PauseWorker(false);
    m_bHeldForQuestion = false;
}

void ParserJobPage::OnBnClickedPause() {
    // A pause holds the worker at its next check; it never freezes a thread from outside.
    if (!JobRunning()) return;
    PauseWorker(true);
    // The worker's texts posted before the pause took hold must not hide it.
    if (m_poster) m_poster->HoldStatus(true);
    SetStatus(kPauseText);
}

void ParserJobPage::OnBnClickedResume() {
    if (!JobRunning()) return;
    PauseWorker(false);
    if (m_poster && m_pActiveParser && !m_pActiveParser->m_bStop.StopRequested()) m_poster->HoldStatus(false);
    SetStatus(kResumeText);
}

void ParserJobPage::OnBnClickedStop() {
    if (!m_pActiveParser) return;
    // Also releases a pause; the worker goes on through its last steps to its done message.
    m_pActiveParser->m_bStop.RequestStop();
    if (JobRunning()) {
        m_pWorkerThread->Stop();
        // Held until the job's end: the worker's last texts would read as if it went on.
        if (m_poster) m_poster->HoldStatus(true);
    }
    SetStatus(StopText());
}

void ParserJobPage::StopAndWaitForJobs() {
    if (m_pActiveParser) m_pActiveParser->m_bStop.RequestStop();
    if (!m_pWorkerThread) return;
    m_pWorkerThread->Stop();
    // A reading job sees its stop between steps, but one step can run long (a pathological
    // pattern on one name); it writes nothing, so the program may end under it.
    if (JobOnlyReads() && JobRunning() && !m_pWorkerThread->Wait(kReadingJobExitWaitMs)) ExitProcess(0);
    m_pWorkerThread->Wait();
}

void ParserJobPage::OnBnClickedOk() {
    // Messages pumped while waiting may bring a second Exit; the first one finishes.
    if (m_bLeaving) return;
    m_bLeaving = true;
    BeforeLeaving();
    if (m_pActiveParser) {
        m_pActiveParser->m_bStop.RequestStop();
        SetStatus(L"All thread Stopped");
    }
    StopAndWaitForJobs();
    DestroyWindow(m_hwnd);  // the page deletes itself, and what it owns with it
    PostQuitMessage(0);
}

void ParserJobPage::OnOK() { OnBnClickedOk(); }

void ParserJobPage::OnBnClickedCancel() {
    if (m_bLeaving || !AskToClose()) return;
    OpenHomePage();
    OnBnClickedOk();
}

void ParserJobPage::OnCancel() { OnBnClickedCancel(); }

void ParserJobPage::OnBack() {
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

}  // namespace vanterra::scan
