/*
 * Runs one piece of work on its own thread and reports its end twice: by a message posted to the
 * page and by an event that Running and Wait look at. Start resets the job and the event before
 * the thread exists; Stop and Pause just set requests that the work polls. An ended thread stays
 * joinable until Wait, or the next Start, joins it.
 */
#include "app/ui/WorkerJob.h"

#include <utility>

#include "app/ui/Dialog.h"

namespace vanterra::ui {

// Manual reset and signalled at first: the event stays set after each wait, and no worker counts
// as ended.
WorkerJob::WorkerJob(HWND notify, UINT doneMessage)
    : m_notify(notify), m_doneMessage(doneMessage), m_ended(CreateEventW(nullptr, TRUE, TRUE, nullptr)) {}

WorkerJob::~WorkerJob() {
    Stop();
    Wait();
    // Closed last, since the worker sets this event as its final step.
    if (m_ended) CloseHandle(m_ended);
}

bool WorkerJob::Start(Work work) {
    if (Running()) return false;
    if (m_thread.joinable()) m_thread.join();  // ended already: returns at once
    m_job.Reset();
    // Cleared before the thread starts, so Running is true as soon as Start returns.
    ResetEvent(m_ended);
    m_thread = std::thread([this, work = std::move(work)] {
        LPARAM outcome = kFailed;
        try {
            outcome = work(m_job);
        } catch (...) {
            outcome = kFailed;
        }
        PostMessageW(m_notify, m_doneMessage, static_cast<WPARAM>(outcome), 0);
        SetEvent(m_ended);
    });
    return true;
}

void WorkerJob::Stop() {
    m_job.RequestStop();
}

void WorkerJob::Pause() {
    m_job.Pause();
}

void WorkerJob::Resume() {
    m_job.Resume();
}

bool WorkerJob::Running() const {
    return m_thread.joinable() && WaitForSingleObject(m_ended, 0) != WAIT_OBJECT_0;
}

bool WorkerJob::Wait(DWORD timeoutMs) {
    if (!m_thread.joinable()) return true;
    const ULONGLONG start = GetTickCount64();
    bool quit = false;
    WPARAM quitCode = 0;
    bool ended = false;
    for (;;) {
        DWORD remaining = INFINITE;
        if (timeoutMs != INFINITE) {
            const ULONGLONG spent = GetTickCount64() - start;
            if (spent >= timeoutMs) break;
            // The timeout covers the whole wait, not each wake-up: with 500 ms given and 120 spent
            // on messages, the next wait gets 380.
            remaining = static_cast<DWORD>(timeoutMs - spent);
        }
        const DWORD woke = MsgWaitForMultipleObjects(1, &m_ended, FALSE, remaining, QS_ALLINPUT);
        if (woke == WAIT_OBJECT_0) {
            ended = true;
            break;
        }
        // A timeout or a failed wait leaves the thread unjoined and returns false.
        if (woke != WAIT_OBJECT_0 + 1) break;
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                quit = true;
                quitCode = message.wParam;
                // Held back until the loop is over: posted again here, this same PeekMessageW loop
                // would keep fetching it.
                continue;
            }
            Dialog::RouteMessage(message);
        }
    }
    // The thread has posted its done message and set the event: only its return is left.
    if (ended) m_thread.join();
    if (quit) PostQuitMessage(static_cast<int>(quitCode));
    return ended;
}

}  // namespace vanterra::ui
