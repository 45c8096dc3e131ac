#include "engine/disk/FileReadSeekVHD.h"

#include <algorithm>
#include <vector>

#include "engine/base/ByteView.h"
#include "engine/disk/FlatDiskImage.h"
#include "engine/disk/ReaderMessages.h"
#include "engine/disk/VhdDynamicImage.h"

namespace vanterra {

using namespace reader_messages;

// The footer, not the file's name, tells a VHD: the image kind is read from the file, so a VHD
// saved under another name opens, and a VHDX (no such footer) is refused below.
bool FileReadSeekVHD::Open(const std::u16string& path) {
    std::shared_ptr<const ByteSource> source = OpenReadOnlyFile(path);
    if (!source) {
        Tell(m_messages, kInvalidHandle);
        return false;
    }
    return OpenFrom(std::move(source));
}

bool FileReadSeekVHD::OpenFrom(std::shared_ptr<const ByteSource> source) {
    const std::uint64_t fileSize = source->Size();
    m_nFileSize = static_cast<std::int64_t>(fileSize);
    m_dynamicHeader = VhdDynamicHeader();

    m_footer = ReadVhdFooter(*source);
    if (!m_footer.hasCookie) {
        Tell(m_messages, kNotVhd);
        return false;
    }

    switch (m_footer.diskType) {
        case VhdFooter::kFixed: {
            // The disk is the file before its footer; a footer that claims more is not believed.
            std::uint64_t size = m_footer.currentSize;
            if (size > fileSize - 512) {
                Tell(m_messages, kDiskLargerThanImage);
                size = fileSize - 512;
            }
            SetImage(std::make_shared<FlatDiskImage>(source, size), size / 512, false);
            return true;
        }
        case VhdFooter::kDynamic:
            return OpenDynamic(source);
        case VhdFooter::kDifferencing:
            // Its data is only the changes to a parent disk.
            Tell(m_messages, kDifferencingVhd);
            return false;
        default:
            Tell(m_messages, kInvalidVhdHeader);
            return false;
    }
}

bool FileReadSeekVHD::OpenDynamic(const std::shared_ptr<const ByteSource>& source) {
    const std::uint64_t fileSize = source->Size();
    std::vector<std::uint8_t> header(1024);
    if (m_footer.dataOffset < fileSize)
        header.resize(source->ReadAt(m_footer.dataOffset, header.data(), header.size()));
    else
        header.clear();
    m_dynamicHeader = DecodeVhdDynamicHeader(ByteView(header.data(), header.size()));
    if (!m_dynamicHeader.hasCookie || !m_dynamicHeader.HasUsableBlockSize() ||
        m_dynamicHeader.tableOffset >= fileSize) {
        Tell(m_messages, kInvalidVhdHeader);
        return false;
    }

    const std::uint64_t blockSize = m_dynamicHeader.blockSize;
    const std::uint64_t diskSize = MappableDiskSize(m_footer.currentSize, blockSize, m_dynamicHeader.maxTableEntries, m_messages);
    // One entry per block of the disk at most, and no more than the file holds.
    const std::uint64_t blocks = diskSize / blockSize + (diskSize % blockSize != 0 ? 1 : 0);
    const std::uint64_t entries = std::min(blocks, (fileSize - m_dynamicHeader.tableOffset) / 4);
    if (entries < blocks) Tell(m_messages, kDiskLargerThanImage);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(entries * 4));
    bytes.resize(source->ReadAt(m_dynamicHeader.tableOffset, bytes.data(), bytes.size()));
    std::vector<std::uint32_t> table(bytes.size() / 4);
    const ByteView view(bytes.data(), bytes.size());
    for (std::size_t i = 0; i < table.size(); ++i) table[i] = view.Be32(4 * i);

    SetImage(std::make_shared<VhdDynamicImage>(source, diskSize, m_dynamicHeader.blockSize,
                                               m_dynamicHeader.BitmapSectors(), std::move(table)),
             diskSize / 512, false);
    return true;
}

}  // namespace vanterra
