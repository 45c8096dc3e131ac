/*
 * Builds one signature record from the editor's texts and holds the rule checks that loaded
 * records must pass too. BuildSettingRecord parses field by field into a local record and returns
 * the message of the first rule broken. The predicates look only at a finished record, so they
 * work the same on typed and on decoded values. Numbers are parsed wide and checked or clamped
 * before they are narrowed into their fields.
 */
#include "engine/raw/RawSettingFields.h"

#include <algorithm>
#include <limits>

#include "engine/base/NumberText.h"

namespace vanterra {
namespace {

constexpr std::int32_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kInt32Min = std::numeric_limits<std::int32_t>::min();

std::int32_t Clamp32(std::int64_t value) { return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, kInt32Min, kInt32Max)); }

// A size: a whole number of 0 or more that fits in `limit`; text that is no number is 0.
bool ParseSize(std::u16string_view text, std::int64_t limit, std::int64_t& value) {
    // A failed parse is accepted only when it left 0 in value; one that left another number is
    // refused.
    if (!TryParseLeadingInteger(text, value) && value != 0) return false;
    return value >= 0 && value <= limit;
}

// Clears the array first, so units after the copied text are zero. The count must not exceed N:
// callers pass 4 of 5 and at most 49 of 50, which keeps a closing zero.
template <std::size_t N>
void CopyUnits(std::u16string_view text, std::array<char16_t, N>& units, std::size_t count) {
    units.fill(u'\0');
    std::copy_n(text.begin(), std::min(count, text.size()), units.begin());
}

}  // namespace

bool ParseSignatureText(std::u16string_view text, std::array<std::uint8_t, 10>& bytes, std::uint8_t& length) {
    bytes.fill(0);
    length = 0;
    std::size_t pos = 0;
    // The bound includes the text's end, so text after the last comma is still read; after a
    // trailing comma that piece is empty and passed over.
    while (pos <= text.size()) {
        const std::size_t comma = std::min(text.find(u',', pos), text.size());
        const std::u16string_view piece = text.substr(pos, comma - pos);
        pos = comma + 1;
        if (piece.empty()) continue;
        // Only an eleventh non-empty piece fails; the first ten bytes are already stored by then.
        if (length == bytes.size()) return false;
        bytes[length++] = static_cast<std::uint8_t>(Clamp32(ParseLeadingHexInteger(piece)));
    }
    return true;
}

bool SettingPlacesFit(const RawSignatureSetting& s) {
    // Offset 508 with length 4 ends exactly at 512 and passes; length 5 does not.
    if (s.startOffset < 0 || s.startOffset + s.startLength > kSignatureSectorSize) return false;
    if (s.sizeFieldBytes < 0 || s.sizeFieldBytes > 8) return false;
    // The sum is made in 64 bits because an offset read from a file may lie near the 32-bit
    // maximum.
    return s.sizeFieldBytes == 0 ||
           (s.sizeFieldOffset >= 1 && std::int64_t{s.sizeFieldOffset} + s.sizeFieldBytes <= kSignatureSectorSize);
}

bool SettingSizesFit(const RawSignatureSetting& s) {
    return s.headerSize >= 0 && s.approximateSize >= 0 && s.skipSize >= 0;
}

bool StartMatchesBlankSpace(const RawSignatureSetting& s) {
    const std::size_t length = std::min<std::size_t>(s.startLength, kMaxSignatureBytes);
    if (length < 2) return false;
    const auto begin = s.startSignature.begin();
    const auto end = begin + static_cast<std::ptrdiff_t>(length);
    const auto isFixed = [](std::uint8_t b) { return b != kAnySignatureByte; };
    const auto first = std::find_if(begin, end, isFixed);
    // FF 2A FF is refused because its fixed bytes are the same, FF D8 is not, and a signature of
    // only 2A bytes has no fixed byte and is refused.
    return first == end || std::all_of(first, end, [&](std::uint8_t b) { return !isFixed(b) || b == *first; });
}

std::u16string BuildSettingRecord(const RawSettingTexts& t, std::uint64_t fileLength, RawSignatureSetting& out) {
    // Work goes into a local record, so a refusal leaves the caller's `out` untouched.
    RawSignatureSetting s;
    // A file of 127 records still takes one more, with index 127; at 128 records it is full.
    if (fileLength / kSettingRecordSize >= kMaxFileTypes) return u"A settings file holds at most 128 file types.";
    if (t.extension.empty()) return u"extention length is zero..";
    // The length keeps what was typed, up to 255, while only four units are stored: "jpeg2" gives
    // "jpeg" with length 5.
    s.extensionLength = static_cast<std::uint8_t>(std::min<std::size_t>(t.extension.size(), 255));
    CopyUnits(t.extension, s.extension, 4);
    if (!ParseSignatureText(t.startSignature, s.startSignature, s.startLength))
        return u"A signature holds at most 10 bytes.";
    if (s.startLength == 0) return u"signature length is zero..";
    if (StartMatchesBlankSpace(s)) return kBlankStartRefusal;
    s.index = RecordIndexFor(fileLength);
    if (!ParseSignatureText(t.endSignature, s.endSignature, s.endLength)) return u"A signature holds at most 10 bytes.";
    const std::int32_t sizeFieldOffset = Clamp32(ParseLeadingInteger(t.sizeFieldOffset));
    // A value of 0 keeps the default of -1, which SettingPlacesFit accepts only when the field has
    // 0 bytes.
    if (sizeFieldOffset != 0) s.sizeFieldOffset = sizeFieldOffset;
    const std::int64_t startOffset = ParseLeadingInteger(t.startOffset);
    s.sizeFieldBytes = Clamp32(ParseLeadingInteger(t.sizeFieldBytes));
    s.sizeIncludesHeader = t.sizeIncludesHeader ? 1 : 0;
    // The 16-bit field would turn an offset far outside the sector into one inside it.
    if (startOffset < 0 || startOffset > kSignatureSectorSize) return u"Signatures and size fields must lie inside the first 512 bytes.";
    s.startOffset = static_cast<std::int16_t>(startOffset);
    if (!SettingPlacesFit(s)) return u"Signatures and size fields must lie inside the first 512 bytes.";
    std::int64_t header = 0;
    if (!ParseSize(t.headerSize, kInt32Max, header) ||
        !ParseSize(t.skipSize, std::numeric_limits<std::int64_t>::max(), s.skipSize) ||
        !ParseSize(t.approximateSize, std::numeric_limits<std::int64_t>::max(), s.approximateSize))
        return u"Sizes must be whole numbers of 0 or more.";
    s.headerSize = static_cast<std::int32_t>(header);
    if (t.category.size() > 49) return u"A category holds at most 49 characters.";
    CopyUnits(t.category, s.category, t.category.size());
    out = s;
    return {};
}

}  // namespace vanterra
