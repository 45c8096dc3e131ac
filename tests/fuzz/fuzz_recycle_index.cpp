// Recycle-bin index files of any bytes: a former name comes back only when it can name one
// file, never a path, an empty or dot name or one with control characters.
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/scan/RecycleIndex.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto name = vanterra::ParseRecycleIndex(std::span<const std::uint8_t>(data, size));
    if (!name) return 0;
    if (name->empty() || *name == u"." || *name == u"..") __builtin_trap();
    if (size > vanterra::kMostRecycleIndexBytes) __builtin_trap();
    for (const char16_t c : *name)
        if (c < 0x20 || c == u'\\') __builtin_trap();
    return 0;
}
