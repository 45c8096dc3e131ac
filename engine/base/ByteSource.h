#pragma once
// A read-only source of bytes at absolute positions: an image file, or memory in tests.
// ReadAt is positional and keeps no cursor, so several threads may read one source at once.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vanterra {

class ByteSource {
public:
    virtual ~ByteSource() = default;

    virtual std::uint64_t Size() const = 0;

    // Reads up to `count` bytes at `offset` and returns how many were read: fewer only at the
    // end of the source or on a read error. Bytes not read are left untouched.
    virtual std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) const = 0;
};

// Opens a file for reading only, sharing read and write with other handles, so an image that
// another program holds open, or a read-only file, still opens. Nothing is ever written.
// On failure returns null and puts the system's reason in `error` when given.
std::unique_ptr<ByteSource> OpenReadOnlyFile(const std::u16string& path, std::u16string* error = nullptr);

// Bytes held in memory, for tests and fuzzing.
class MemoryByteSource final : public ByteSource {
public:
    explicit MemoryByteSource(std::vector<std::uint8_t> bytes) : m_bytes(std::move(bytes)) {}

    std::uint64_t Size() const override { return m_bytes.size(); }
    std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) const override;

    std::vector<std::uint8_t>& bytes() { return m_bytes; }

private:
    std::vector<std::uint8_t> m_bytes;
};

}  // namespace vanterra
