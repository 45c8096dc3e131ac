/*
 * Stores each report in arrival order and hands out what was stored. Writers and readers take the
 * same mutex of their object, so an engine may report from one thread while a test reads from
 * another.
 */
#include "tests/support/RecordingSinks.h"

namespace vanterra::test {

void RecordingProgress::SetRange(std::int64_t low, std::int64_t high) {
    std::lock_guard lock(m_mutex);
    m_ranges.emplace_back(low, high);
}

void RecordingProgress::SetPosition(std::int64_t position) {
    std::lock_guard lock(m_mutex);
    m_positions.push_back(position);
}

std::vector<std::pair<std::int64_t, std::int64_t>> RecordingProgress::Ranges() const {
    std::lock_guard lock(m_mutex);
    // The copy is made before the lock is released, so later reports cannot change what the caller
    // holds.
    return m_ranges;
}

std::vector<std::int64_t> RecordingProgress::Positions() const {
    std::lock_guard lock(m_mutex);
    return m_positions;
}

void RecordingStatus::SetStatus(std::u16string_view text) {
    std::lock_guard lock(m_mutex);
    m_texts.emplace_back(text);
}

std::vector<std::u16string> RecordingStatus::Texts() const {
    std::lock_guard lock(m_mutex);
    return m_texts;
}

std::u16string RecordingStatus::Last() const {
    std::lock_guard lock(m_mutex);
    // back() on an empty vector is undefined, so no status yet reads as an empty string.
    return m_texts.empty() ? std::u16string() : m_texts.back();
}

void RecordingMessages::ShowMessage(std::u16string_view text) {
    std::lock_guard lock(m_mutex);
    m_texts.emplace_back(text);
}

std::vector<std::u16string> RecordingMessages::Texts() const {
    std::lock_guard lock(m_mutex);
    return m_texts;
}

}  // namespace vanterra::test
