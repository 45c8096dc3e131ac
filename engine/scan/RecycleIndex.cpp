/*
 * Reads the former path out of an index file's bytes and returns its last part. The first eight
 * bytes select one of two layouts, and anything that does not fit its layout or yields no usable
 * name gives an empty result.
 */
#include "engine/scan/RecycleIndex.h"

#include <algorithm>

#include "engine/base/ByteView.h"
#include "engine/base/Utf16.h"

namespace vanterra {
namespace {

// Layout 1 has the path at byte 24, at most 260 units; layout 2 has a unit count there and the
// path at byte 28.
constexpr std::size_t kPathOffsetV1 = 24;
constexpr std::size_t kMostUnitsV1 = 260;
constexpr std::size_t kCountOffsetV2 = 24;
constexpr std::size_t kPathOffsetV2 = 28;

bool UsableName(std::u16string_view name) {
    if (name.empty() || name == u"." || name == u"..") return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char16_t c = name[i];
        if (c < 0x20) return false;
        // A high surrogate must be followed by a low one; the pair is stepped over together, so a
        // low one met alone is refused.
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= name.size() || name[i + 1] < 0xDC00 || name[i + 1] > 0xDFFF) return false;
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::optional<std::u16string> ParseRecycleIndex(std::span<const std::uint8_t> bytes) {
    if (bytes.size() > kMostRecycleIndexBytes || bytes.size() < kPathOffsetV1) return std::nullopt;
    const ByteView view(bytes.data(), bytes.size());
    std::u16string path;
    switch (view.Le64(0)) {
    case 1: {
        // A file of 544 bytes gives the full 260 units, a shorter one what it holds; an odd last
        // byte is dropped.
        const std::size_t units = std::min((bytes.size() - kPathOffsetV1) / 2, kMostUnitsV1);
        path = Utf16FromLe(bytes.data() + kPathOffsetV1, units, true);
        break;
    }
    case 2: {
        if (bytes.size() < kPathOffsetV2) return std::nullopt;
        const std::uint64_t count = view.Le32(kCountOffsetV2);
        // A count of 10 needs 48 bytes. The sum is done in 64 bits, so even the largest 32-bit
        // count cannot wrap past the test.
        if (count < 1 || kPathOffsetV2 + 2 * count > bytes.size()) return std::nullopt;
        path = Utf16FromLe(bytes.data() + kPathOffsetV2, static_cast<std::size_t>(count), true);
        break;
    }
    default: return std::nullopt;
    }
    const std::size_t slash = path.find_last_of(u'\\');
    // "C:\docs\a.txt" gives "a.txt". A path ending in a backslash gives an empty name, which
    // UsableName refuses.
    std::u16string name = slash == std::u16string::npos ? path : path.substr(slash + 1);
    if (!UsableName(name)) return std::nullopt;
    return name;
}

}  // namespace vanterra
