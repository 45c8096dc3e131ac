#include "engine/disk/FileReadSeekVdi.h"

#include <algorithm>
#include <vector>

#include "engine/base/ByteView.h"
#include "engine/disk/ReaderMessages.h"
#include "engine/disk/VdiImage.h"

namespace vanterra {

using namespace reader_messages;

bool FileReadSeekVdi::Open(const std::u16string& path) {
    std::shared_ptr<const ByteSource> source = OpenReadOnlyFile(path);
    if (!source) {
        Tell(m_messages, kInvalidHandle);
        return false;
    }
    return OpenFrom(std::move(source));
}

bool FileReadSeekVdi::OpenFrom(std::shared_ptr<const ByteSource> source) {
    const std::uint64_t fileSize = source->Size();
    m_nFileSize = static_cast<std::int64_t>(fileSize);

    std::uint8_t bytes[512] = {};
    const std::size_t got = source->ReadAt(0, bytes, sizeof bytes);
    m_header = DecodeVdiHeader(ByteView(bytes, got));
    if (got < 472 || m_header.signature != VdiHeader::kSignature) {
        Tell(m_messages, kNotVdi);
        return false;
    }
    if (m_header.imageType == VdiHeader::kUndo || m_header.imageType == VdiHeader::kDifferencing) {
        Tell(m_messages, kDifferencingVdi);
        return false;
    }
    // Extra data per block would shift every block; a block must be a power of two of at
    // least one sector for the block arithmetic; an image with no blocks holds no disk.
    const std::uint32_t blockSize = m_header.blockSize;
    if ((m_header.imageType != VdiHeader::kNormal && m_header.imageType != VdiHeader::kFixed) ||
        m_header.headerSize == 0 || m_header.diskSize == 0 || m_header.blockExtraData != 0 || blockSize < 512 ||
        (blockSize & (blockSize - 1)) != 0 || m_header.allocatedBlocks == 0 ||
        m_header.blockMapOffset >= fileSize) {
        Tell(m_messages, kInvalidVdiHeader);
        return false;
    }

    const std::uint64_t diskSize = MappableDiskSize(m_header.diskSize, blockSize, m_header.blocks, m_messages);
    // One entry per block of the disk at most, and no more than the file holds.
    const std::uint64_t blocks = diskSize / blockSize + (diskSize % blockSize != 0 ? 1 : 0);
    const std::uint64_t entries = std::min(blocks, (fileSize - m_header.blockMapOffset) / 4);
    if (entries < blocks) Tell(m_messages, kDiskLargerThanImage);
    std::vector<std::uint8_t> map(static_cast<std::size_t>(entries * 4));
    map.resize(source->ReadAt(m_header.blockMapOffset, map.data(), map.size()));
    std::vector<std::uint32_t> blockMap(map.size() / 4);
    const ByteView view(map.data(), map.size());
    for (std::size_t i = 0; i < blockMap.size(); ++i) blockMap[i] = view.Le32(4 * i);

    SetImage(std::make_shared<VdiImage>(source, diskSize, blockSize, m_header.dataOffset, m_header.allocatedBlocks,
                                        std::move(blockMap)),
             diskSize / 512, false);
    return true;
}

}  // namespace vanterra
