// Feeds arbitrary bytes to the directory-block walk, with and without file types: every entry
// it yields lies inside the block and names an inode.
#include <cstddef>
#include <cstdint>

#include "engine/fs/ext/ExtDirectoryBlock.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (const bool fileTypes : {true, false}) {
        vanterra::ExtDirectoryBlock block(vanterra::ByteView(data, size), fileTypes);
        vanterra::ExtDirectoryEntry entry;
        std::size_t count = 0;
        while (block.Next(entry)) {
            if (entry.inode == 0 || entry.name.empty() || entry.name.data() < data ||
                entry.name.data() + entry.name.size() > data + size)
                __builtin_trap();
            if (++count > size / 12) __builtin_trap();
        }
    }
    return 0;
}
