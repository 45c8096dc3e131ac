/*
 * Collects what a name search reports: paths and hits grow together, index for index, and folder
 * events become strings such as "start 3".
 */
#pragma once
// A search's hits and folder events, as a test reads them.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/Utf16.h"
#include "engine/scan/NameSearch.h"

namespace vanterra::test {

struct RecordingHits final : HitSink {
    void Hit(SearchHit hit) override {
        // Must precede the move below, which may empty hit.path.
        paths.push_back(Utf16ToUtf8(hit.path));
        hits.push_back(std::move(hit));
        // Runs last, so the hook already sees this hit.
        if (onHit) onHit();
    }
    void FolderStarted(std::int64_t files) override { events.push_back("start " + std::to_string(files)); }
    void Tested(std::int64_t) override {}
    void FolderEnded(std::int64_t files) override { events.push_back("end " + std::to_string(files)); }

    std::vector<std::string> paths;
    std::vector<SearchHit> hits;
    std::vector<std::string> events;
    std::function<void()> onHit;
};

}  // namespace vanterra::test
