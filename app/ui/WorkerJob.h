#pragma once

#include <windows.h>

#include <functional>
#include <thread>

#include "engine/base/Job.h"

namespace vanterra::ui {

// One worker thread of a busy page, with the job's stop request and pause gate.
//
// The work gets the Job to poll (Job::Continue wherever it may stop or pause) and returns an
// outcome. The worker's last act posts `doneMessage` to the page, wParam = the outcome
// (kFailed when the work threw). The page re-enables its buttons and shows its closing box
// when that message comes; a page that must go away while a job runs (Back, Exit, Close)
// calls Stop and finishes its step in the done handler.
//
// Nothing here suspends a thread or blocks the page's thread in a plain join: Wait pumps
// messages while it waits, so a worker that posts to the page never deadlocks against it.
class WorkerJob {
public:
    using Work = std::function<LPARAM(Job&)>;
    static constexpr LPARAM kFailed = -1;

    WorkerJob(HWND notify, UINT doneMessage);
    // Stops the job and waits for it (pumping messages).
    ~WorkerJob();
    WorkerJob(const WorkerJob&) = delete;
    WorkerJob& operator=(const WorkerJob&) = delete;

    // Starts `work` on a new thread with a fresh job; false while a worker is still running.
    bool Start(Work work);
    // Asks the worker to stop at its next check; also releases a pause.
    void Stop();
    void Pause();
    void Resume();
    bool Paused() const { return m_job.Paused(); }
    // Started and not yet ended (the done message may still be on its way after this).
    bool Running() const;

    // Pumps this thread's messages (through our dialogs' handling) until the worker has ended
    // or `timeoutMs` has passed; true when it ended. Messages may be dispatched meanwhile, the
    // done message among them. A WM_QUIT seen meanwhile is posted again afterwards.
    bool Wait(DWORD timeoutMs = INFINITE);

    Job& Control() { return m_job; }

private:
    HWND m_notify;
    UINT m_doneMessage;
    Job m_job;
    std::thread m_thread;
    HANDLE m_ended = nullptr;
};

}  // namespace vanterra::ui
