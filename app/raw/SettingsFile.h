#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "engine/base/ByteSource.h"

namespace vanterra::raw {

// A settings file as the raw-recovery page holds it: open for reading and shared with no one,
// from its load until the next load, the "..." button or the page's end.
class SettingsFile final : public ByteSource {
public:
    SettingsFile() = default;
    ~SettingsFile() override { Close(); }
    SettingsFile(const SettingsFile&) = delete;
    SettingsFile& operator=(const SettingsFile&) = delete;

    bool Open(const std::wstring& path);
    void Close();
    bool IsOpen() const { return m_file != INVALID_HANDLE_VALUE; }

    std::uint64_t Size() const override { return m_size; }
    std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) const override;

private:
    HANDLE m_file = INVALID_HANDLE_VALUE;
    std::uint64_t m_size = 0;
};

}  // namespace vanterra::raw
