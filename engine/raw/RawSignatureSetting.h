#pragma once
// One file type of a signature settings file: a packed 177-byte little-endian record. A file
// is a plain sequence of them, no header and no trailer; record i carries i in its index
// field, so the last record says how many records the file holds.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vanterra {

struct RawSignatureSetting {
    std::array<char16_t, 5> extension{};  // four units, then always 0
    std::int16_t startOffset = 0;         // where the start signature lies in a file's first sector
    std::uint8_t extensionLength = 0;     // as typed; may exceed 4
    std::array<std::uint8_t, 10> startSignature{};
    std::array<std::uint8_t, 10> endSignature{};
    std::uint8_t startLength = 0;
    std::uint8_t endLength = 0;  // 0: the type has no end signature
    std::uint8_t index = 255;
    std::int32_t sizeFieldOffset = -1;  // in the first sector; -1 for none
    std::int32_t sizeFieldBytes = 0;    // 0 for none
    std::int32_t headerSize = 0;
    std::uint8_t sizeIncludesHeader = 0;
    std::int32_t reserved1 = 0;
    std::int64_t approximateSize = 0;  // upper bound of a file's size, 0 when unknown
    std::int64_t skipSize = 0;
    std::array<char16_t, 50> category{};
    std::int64_t reserved2 = 0;
};

inline constexpr std::size_t kSettingRecordSize = 177;
// The byte that matches any byte inside a signature ('*').
inline constexpr std::uint8_t kAnySignatureByte = 0x2A;
inline constexpr std::size_t kMaxSignatureBytes = 10;
// Signatures and size fields lie inside the first sector of a file.
inline constexpr std::int64_t kSignatureSectorSize = 512;
// An engine serves at most this many file types, over all the files loaded into it.
inline constexpr std::size_t kMaxFileTypes = 128;

void EncodeSetting(const RawSignatureSetting& setting, std::uint8_t* out);
RawSignatureSetting DecodeSetting(const std::uint8_t* record);

// Appends `setting` to the bytes of a settings file, numbered as the file's length says.
void AppendRecord(std::vector<std::uint8_t>& file, RawSignatureSetting setting);
// The index a record appended to a file of `fileLength` bytes carries.
std::uint8_t RecordIndexFor(std::uint64_t fileLength);

// The texts of a record's UTF-16 fields, up to their first zero unit.
std::u16string SettingExtension(const RawSignatureSetting& setting);
std::u16string SettingCategory(const RawSignatureSetting& setting);

}  // namespace vanterra
