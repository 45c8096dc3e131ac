#pragma once
// An output folder that keeps one file in memory, up to a set size, and touches no file system:
// for small entries a walk reads rather than saves (recycle-bin index files). A file larger
// than the bound fails to write and keeps nothing.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/OutputFolder.h"

namespace vanterra {

class BoundedMemoryFolder final : public OutputFolder {
public:
    explicit BoundedMemoryFolder(std::size_t mostBytes) : m_mostBytes(mostBytes) {}

    // Holds no folders.
    bool MakeFolder(const std::u16string&, std::u16string_view, std::u16string&) override { return false; }
    // Every file made replaces the one kept before.
    std::unique_ptr<OutputFile> MakeFile(const std::u16string& parent, std::u16string_view name,
                                         std::u16string& made) override;
    bool Exists(const std::u16string&, std::u16string_view) override { return false; }

    // The bytes of the last file, once it was closed whole.
    const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }
    bool Complete() const { return m_complete; }

private:
    friend class BoundedMemoryFile;
    std::size_t m_mostBytes;
    std::vector<std::uint8_t> m_bytes;
    bool m_complete = false;
};

}  // namespace vanterra
