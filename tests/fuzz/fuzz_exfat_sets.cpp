// Decodes the input as a folder's stream of entries, and tests every slot as the rebuild's
// sweep does: each set stays inside the stream and names no more characters than its
// NameLength.
#include <cstddef>
#include <cstdint>

#include "engine/fs/exfat/ExFatEntrySets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const vanterra::ByteView stream(data, size);
    const vanterra::ExFatFolderSets folder = vanterra::DecodeFolder(stream);
    for (const vanterra::ExFatDecodedSet& set : folder.sets)
        if (set.offset >= size || set.entry.name.empty() || set.entry.name.size() > set.entry.nameLength)
            __builtin_trap();
    for (std::size_t at = 0; at < size; at += vanterra::kExFatEntrySize) {
        const std::size_t entries = vanterra::SweepSetEntries(stream, at);
        if (entries != 0 && (entries < 3 || at + entries * vanterra::kExFatEntrySize > size)) __builtin_trap();
    }
    return 0;
}
