#pragma once
// Patches of single fields of a real ext volume (the fixtures' ext4.img: 1 KiB blocks, the
// primary superblock at 1024), for the damaged shapes no tool makes: directory entries that
// name other inodes or carry other names, an inode's size past the volume.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/base/ByteView.h"
#include "engine/fs/ext/ExtGroupDescriptor.h"
#include "engine/fs/ext/ExtSuperblock.h"

namespace vanterra::test {

// Byte offset of inode `number` in the image.
inline std::size_t ExtInodeOffset(const std::vector<std::uint8_t>& image, std::uint32_t number) {
    ExtSuperblock sb;
    sb.Decode(ByteView(image.data() + kExtSuperblockOffset, kExtSuperblockSize));
    const std::uint32_t blockSize = sb.BlockSize();
    const std::uint32_t group = (number - 1) / sb.inodesPerGroup;
    const std::size_t table = (kExtSuperblockOffset / blockSize + 1) * blockSize;
    ExtGroupDescriptor d;
    d.Decode(ByteView(image.data() + table + group * sb.DescriptorSize(), sb.DescriptorSize()), sb.DescriptorSize());
    return static_cast<std::size_t>(d.inodeTable * blockSize + ((number - 1) % sb.inodesPerGroup) * sb.inodeSize);
}

// Byte offset of the directory entry (with file type) whose name is `name`; 0 when none is.
inline std::size_t ExtEntryOffset(const std::vector<std::uint8_t>& image, const std::string& name) {
    for (std::size_t at = 0; at + 8 + name.size() <= image.size(); at += 4)
        if (image[at + 6] == name.size() && std::memcmp(image.data() + at + 8, name.data(), name.size()) == 0 &&
            image[at + 7] >= 1 && image[at + 7] <= 7 && ByteView(image.data(), image.size()).Le32(at) != 0)
            return at;
    return 0;
}

// Gives the entry named `name` another name of the same length.
inline void RenameExtEntry(std::vector<std::uint8_t>& image, const std::string& name, const std::string& other) {
    const std::size_t at = ExtEntryOffset(image, name);
    ASSERT_NE(at, 0u) << name;
    ASSERT_EQ(other.size(), name.size());
    std::memcpy(image.data() + at + 8, other.data(), other.size());
}

// Points the entry named `name` at inode `inode`.
inline void RedirectExtEntry(std::vector<std::uint8_t>& image, const std::string& name, std::uint32_t inode) {
    const std::size_t at = ExtEntryOffset(image, name);
    ASSERT_NE(at, 0u) << name;
    StoreLe(image.data() + at, inode, 4);
}

inline std::uint32_t ExtEntryInode(const std::vector<std::uint8_t>& image, const std::string& name) {
    return ByteView(image.data(), image.size()).Le32(ExtEntryOffset(image, name));
}

// ext4.img: entries of d1 and big that name big, d1 itself and the root.
inline void LoopInTheTreeOfExt4(std::vector<std::uint8_t>& image) {
    const std::uint32_t d1 = ExtEntryInode(image, "d1");
    RedirectExtEntry(image, "big3m.bin", ExtEntryInode(image, "big"));
    RedirectExtEntry(image, "k1000.bin", d1);
    RedirectExtEntry(image, "f001.txt", 2);
}

// ext4.img: d1/big3m.bin's i_size_high set, so its size is far past the volume.
inline void SizePastTheVolumeOfExt4(std::vector<std::uint8_t>& image) {
    const std::size_t inode = ExtInodeOffset(image, ExtEntryInode(image, "big3m.bin"));
    StoreLe(image.data() + inode + 108, 0x7FFF, 4);
}

}  // namespace vanterra::test
