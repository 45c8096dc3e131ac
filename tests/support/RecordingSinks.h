/*
 * Keeps everything an engine reports through its progress, status and message interfaces, so a
 * test can check the whole sequence and not just the final state. Each class guards its own
 * vectors with its own mutex, and the getters return copies, so there is no common order between
 * reports to different sinks.
 */
#pragma once
// Recording fakes of the engine's reporting interfaces, for tests that check what an engine
// told the user.

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/MessageSink.h"
#include "engine/base/ProgressSink.h"
#include "engine/base/StatusSink.h"

namespace vanterra::test {

class RecordingProgress final : public ProgressSink {
public:
    void SetRange(std::int64_t low, std::int64_t high) override;
    void SetPosition(std::int64_t position) override;

    std::vector<std::pair<std::int64_t, std::int64_t>> Ranges() const;
    std::vector<std::int64_t> Positions() const;

private:
    // Mutable because the const getters have to lock it too.
    mutable std::mutex m_mutex;
    std::vector<std::pair<std::int64_t, std::int64_t>> m_ranges;
    std::vector<std::int64_t> m_positions;
};

class RecordingStatus final : public StatusSink {
public:
    void SetStatus(std::u16string_view text) override;
    std::vector<std::u16string> Texts() const;
    std::u16string Last() const;

private:
    mutable std::mutex m_mutex;
    std::vector<std::u16string> m_texts;
};

class RecordingMessages final : public MessageSink {
public:
    void ShowMessage(std::u16string_view text) override;
    std::vector<std::u16string> Texts() const;

private:
    mutable std::mutex m_mutex;
    std::vector<std::u16string> m_texts;
};

}  // namespace vanterra::test
