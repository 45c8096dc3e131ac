/*
 * Hands search hits from the worker to the page in batches: a hit is queued and at most one
 * message posted, Take empties the queue, and Release lets the next hit post again.
 */
#include "app/scan/SearchHitQueue.h"

#include <utility>

namespace vanterra::scan {

void SearchHitQueue::Hit(SearchHit hit) {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_hits.push_back(std::move(hit));
    }
    // exchange returns the old value, so of 500 hits before a release only the first posts.
    if (!m_posted.exchange(true)) PostMessageW(m_page, m_hitsMessage, 0, 0);
}

void SearchHitQueue::FolderStarted(std::int64_t files) {
    if (m_progress) {
        m_progress->SetRange(0, files);
        m_progress->SetPosition(0);
    }
    PostMessageW(m_page, m_folderMessage, 1, 0);
}

void SearchHitQueue::Tested(std::int64_t tested) {
    if (m_progress) m_progress->SetPosition(tested);
}

void SearchHitQueue::FolderEnded(std::int64_t files) {
    if (m_progress) m_progress->SetPosition(files);
    PostMessageW(m_page, m_folderMessage, 0, 0);
}

std::vector<SearchHit> SearchHitQueue::Take() {
    std::vector<SearchHit> hits;
    const std::lock_guard<std::mutex> lock(m_mutex);
    hits.swap(m_hits);
    return hits;
}

bool SearchHitQueue::Release() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    // Checked under the lock that guards the push: an earlier hit is seen here, and a later one
    // finds m_posted false and posts itself, so no hit is left waiting.
    if (!m_hits.empty()) return true;
    m_posted = false;
    return false;
}

}  // namespace vanterra::scan
