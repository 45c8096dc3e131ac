#pragma once
// The signature editor's record, built from the texts of its fields, apart from any window so
// that every rule can be tried natively. A refusal names the message to show; only a record
// that passes every rule is ever written.

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/raw/RawSignatureSetting.h"

namespace vanterra {

struct RawSettingTexts {
    std::u16string extension;
    std::u16string startSignature;
    std::u16string startOffset;
    std::u16string endSignature;
    std::u16string sizeFieldOffset;
    std::u16string sizeFieldBytes;
    bool sizeIncludesHeader = false;
    std::u16string headerSize;
    std::u16string skipSize;
    std::u16string approximateSize;
    std::u16string category;
};

// Signature bytes typed as hexadecimal numbers between commas ("0x89, 0x50,,0x4E"): empty
// pieces are passed over, a piece keeps its low 8 bits. False when there are more than 10.
bool ParseSignatureText(std::u16string_view text, std::array<std::uint8_t, 10>& bytes, std::uint8_t& length);

// The record to append to a settings file now `fileLength` bytes long. Returns "" with `out`
// filled, or the message that refuses the fields.
std::u16string BuildSettingRecord(const RawSettingTexts& texts, std::uint64_t fileLength, RawSignatureSetting& out);

// The rules every record of a settings file keeps, for the editor and the loaders alike.
// Signatures and the size field lie inside a file's first sector, the size field at offset 1
// or later (the record cannot say "offset 0") and of 1 to 8 bytes when there is one.
bool SettingPlacesFit(const RawSignatureSetting& setting);
bool SettingSizesFit(const RawSignatureSetting& setting);

// A start signature that blank space matches: two bytes or more (one byte never matches) whose
// fixed bytes, those that are not the any-byte, hold one value or none. A run of that value
// (the zeros of a never-written area, the FF of erased flash, any filler) matches it in every
// sector, and each such sector would be a found file of the type's approximate size.
bool StartMatchesBlankSpace(const RawSignatureSetting& setting);
inline constexpr char16_t kBlankStartRefusal[] =
    u"The starting signature matches blank space, so every empty sector would be a file: it needs two "
    u"different byte values besides 2A (any byte).";

}  // namespace vanterra
