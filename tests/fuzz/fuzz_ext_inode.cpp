// Feeds arbitrary bytes to the ext inode decoder as inodes of 128, 256 and 1024 bytes: times,
// sizes, the fast-symlink test and the in-inode attribute walk for inline data.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/fs/ext/ExtInodeView.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (const std::size_t inodeSize : {std::size_t{128}, std::size_t{256}, std::size_t{1024}}) {
        std::vector<std::uint8_t> inode(inodeSize, 0);
        for (std::size_t i = 0; i < size && i < inodeSize; ++i) inode[i] = data[i];
        vanterra::ExtInodeView view;
        if (!view.Decode(vanterra::ByteView(inode.data(), inode.size()))) __builtin_trap();
        view.ChangeTime();
        view.AccessTime();
        view.ModificationTime();
        view.FastSymlink();
        const vanterra::ByteView tail = view.InlineDataTail();
        if (!tail.empty() && (tail.data() < inode.data() || tail.data() + tail.size() > inode.data() + inode.size()))
            __builtin_trap();
        if (view.BlockArray().size() != 60) __builtin_trap();
    }
    return 0;
}
