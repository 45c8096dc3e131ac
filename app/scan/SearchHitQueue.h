#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "engine/base/ProgressSink.h"
#include "engine/scan/NameSearch.h"

namespace vanterra::scan {

// Carries a search's hits and folder events from its worker to the page, as the volume list
// carries found volumes: the worker queues hits under a lock and posts `hitsMessage` when none
// is on its way; the page takes the whole batch and, by releasing the queue only after a pause,
// gets batches about ten times a second however fast hits come. A folder's start and end post
// `folderMessage` (wParam 1 and 0); its progress goes through `progress`.
class SearchHitQueue final : public HitSink {
public:
    SearchHitQueue(HWND page, UINT hitsMessage, UINT folderMessage, ProgressSink* progress)
        : m_page(page), m_hitsMessage(hitsMessage), m_folderMessage(folderMessage), m_progress(progress) {}

    // The worker's side.
    void Hit(SearchHit hit) override;
    void FolderStarted(std::int64_t files) override;
    void Tested(std::int64_t tested) override;
    void FolderEnded(std::int64_t files) override;

    // The page's side: the hits queued so far.
    std::vector<SearchHit> Take();
    // The next hit may post again; true when hits wait already (the page takes them now).
    bool Release();

private:
    HWND m_page;
    UINT m_hitsMessage;
    UINT m_folderMessage;
    ProgressSink* m_progress;
    std::mutex m_mutex;
    std::vector<SearchHit> m_hits;
    std::atomic<bool> m_posted{false};
};

}  // namespace vanterra::scan
