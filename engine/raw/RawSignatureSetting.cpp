/*
 * Converts signature records between the in-memory struct and their packed bytes, and numbers
 * records by their place in a file. Encoding and decoding go field by field through one table of
 * offsets, so neither the struct's padding nor the machine's byte order reaches the file. Neither
 * direction checks values; the rules are applied by the code that builds or loads records. Both
 * need a buffer of the full record size.
 */
#include "engine/raw/RawSignatureSetting.h"

#include <algorithm>
#include <cstring>

#include "engine/base/ByteView.h"

namespace vanterra {
namespace {

// Field offsets of the packed record.
constexpr std::size_t kExtension = 0;
// Five extension units of two bytes come first, so this field starts at 10. The offsets must stay
// in step with the field widths used in EncodeSetting and DecodeSetting, since many fields sit
// unaligned.
constexpr std::size_t kStartOffset = 10;
constexpr std::size_t kExtensionLength = 12;
constexpr std::size_t kStartSignature = 13;
constexpr std::size_t kEndSignature = 23;
constexpr std::size_t kStartLength = 33;
constexpr std::size_t kEndLength = 34;
constexpr std::size_t kIndex = 35;
constexpr std::size_t kSizeFieldOffset = 36;
constexpr std::size_t kSizeFieldBytes = 40;
constexpr std::size_t kHeaderSize = 44;
constexpr std::size_t kSizeIncludesHeader = 48;
constexpr std::size_t kReserved1 = 49;
constexpr std::size_t kApproximateSize = 53;
constexpr std::size_t kSkipSize = 61;
constexpr std::size_t kCategory = 69;
constexpr std::size_t kReserved2 = 169;
static_assert(kReserved2 + 8 == kSettingRecordSize, "the record is packed to 177 bytes");
// Ties the category array's length to the layout: 69 + 2 * 50 = 169.
static_assert(kCategory + 2 * std::tuple_size_v<decltype(RawSignatureSetting::category)> == kReserved2);

// Writes the lowest byte first: 0x1234 in width 2 becomes 34 12. Bits above the width are dropped.
void PutLe(std::uint8_t* out, std::uint64_t value, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

template <std::size_t N>
void PutUnits(std::uint8_t* out, const std::array<char16_t, N>& units) {
    for (std::size_t i = 0; i < N; ++i) PutLe(out + 2 * i, units[i], 2);
}

template <std::size_t N>
std::array<char16_t, N> GetUnits(ByteView record, std::size_t offset) {
    std::array<char16_t, N> units{};
    for (std::size_t i = 0; i < N; ++i) units[i] = static_cast<char16_t>(record.Le16(offset + 2 * i));
    return units;
}

// An array without a zero unit is taken whole, so the search cannot run past its end.
template <std::size_t N>
std::u16string UnitsText(const std::array<char16_t, N>& units) {
    const auto end = std::find(units.begin(), units.end(), u'\0');
    return std::u16string(units.begin(), end);
}

}  // namespace

void EncodeSetting(const RawSignatureSetting& s, std::uint8_t* out) {
    std::memset(out, 0, kSettingRecordSize);
    PutUnits(out + kExtension, s.extension);
    // Signed fields are turned into the unsigned type of their own width, which keeps the bit
    // pattern: -1 is stored as FF FF, and DecodeSetting's cast back gives -1 again.
    PutLe(out + kStartOffset, static_cast<std::uint16_t>(s.startOffset), 2);
    out[kExtensionLength] = s.extensionLength;
    std::memcpy(out + kStartSignature, s.startSignature.data(), kMaxSignatureBytes);
    std::memcpy(out + kEndSignature, s.endSignature.data(), kMaxSignatureBytes);
    out[kStartLength] = s.startLength;
    out[kEndLength] = s.endLength;
    out[kIndex] = s.index;
    PutLe(out + kSizeFieldOffset, static_cast<std::uint32_t>(s.sizeFieldOffset), 4);
    PutLe(out + kSizeFieldBytes, static_cast<std::uint32_t>(s.sizeFieldBytes), 4);
    PutLe(out + kHeaderSize, static_cast<std::uint32_t>(s.headerSize), 4);
    out[kSizeIncludesHeader] = s.sizeIncludesHeader;
    PutLe(out + kReserved1, static_cast<std::uint32_t>(s.reserved1), 4);
    PutLe(out + kApproximateSize, static_cast<std::uint64_t>(s.approximateSize), 8);
    PutLe(out + kSkipSize, static_cast<std::uint64_t>(s.skipSize), 8);
    PutUnits(out + kCategory, s.category);
    PutLe(out + kReserved2, static_cast<std::uint64_t>(s.reserved2), 8);
}

// Copies what the bytes say, including lengths above 10 or negative sizes, so callers reading a
// file must check the result before using it.
RawSignatureSetting DecodeSetting(const std::uint8_t* bytes) {
    const ByteView r(bytes, kSettingRecordSize);
    RawSignatureSetting s;
    s.extension = GetUnits<5>(r, kExtension);
    s.startOffset = static_cast<std::int16_t>(r.Le16(kStartOffset));
    s.extensionLength = r.U8(kExtensionLength);
    std::memcpy(s.startSignature.data(), bytes + kStartSignature, kMaxSignatureBytes);
    std::memcpy(s.endSignature.data(), bytes + kEndSignature, kMaxSignatureBytes);
    s.startLength = r.U8(kStartLength);
    s.endLength = r.U8(kEndLength);
    s.index = r.U8(kIndex);
    s.sizeFieldOffset = static_cast<std::int32_t>(r.Le32(kSizeFieldOffset));
    s.sizeFieldBytes = static_cast<std::int32_t>(r.Le32(kSizeFieldBytes));
    s.headerSize = static_cast<std::int32_t>(r.Le32(kHeaderSize));
    s.sizeIncludesHeader = r.U8(kSizeIncludesHeader);
    s.reserved1 = static_cast<std::int32_t>(r.Le32(kReserved1));
    s.approximateSize = static_cast<std::int64_t>(r.Le64(kApproximateSize));
    s.skipSize = static_cast<std::int64_t>(r.Le64(kSkipSize));
    s.category = GetUnits<50>(r, kCategory);
    s.reserved2 = static_cast<std::int64_t>(r.Le64(kReserved2));
    return s;
}

std::uint8_t RecordIndexFor(std::uint64_t fileLength) {
    // A file of 354 bytes holds two records, so the next index is 2. The cast keeps 8 bits, which
    // is enough for the 128 records the editor allows.
    return static_cast<std::uint8_t>(fileLength / kSettingRecordSize);
}

// The setting is taken by value, so numbering it does not change the caller's copy.
void AppendRecord(std::vector<std::uint8_t>& file, RawSignatureSetting setting) {
    // Must come before the resize, or the new record would count itself.
    setting.index = RecordIndexFor(file.size());
    const std::size_t at = file.size();
    file.resize(at + kSettingRecordSize);
    // The data pointer is fetched after the resize, which may have moved the bytes.
    EncodeSetting(setting, file.data() + at);
}

std::u16string SettingExtension(const RawSignatureSetting& setting) { return UnitsText(setting.extension); }
std::u16string SettingCategory(const RawSignatureSetting& setting) { return UnitsText(setting.category); }

}  // namespace vanterra
