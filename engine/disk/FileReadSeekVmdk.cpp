/*
 * Opens one disk file by what its first 512 bytes say. Without the sparse magic, the bytes become
 * a FlatDiskImage as they lie; with it, the grain directory is loaded and handed to a
 * VmdkSparseImage. Open only obtains the source, so both entry points share OpenFrom. The sparse
 * path calls SetImage last, once its checks have passed, while the flat path accepts whatever it
 * is given.
 */
#include "engine/disk/FileReadSeekVmdk.h"

#include <algorithm>
#include <vector>

#include "engine/base/ByteView.h"
#include "engine/disk/FlatDiskImage.h"
#include "engine/disk/ReaderMessages.h"
#include "engine/disk/VhdFooter.h"
#include "engine/disk/VmdkSparseImage.h"

namespace vanterra {
namespace {

// The embedded descriptor is a few sectors of text; more than this is not a descriptor.
constexpr std::uint64_t kMaxEmbeddedDescriptor = 1u << 20;

}  // namespace

bool FileReadSeekVmdk::Open(const std::u16string& path) {
    std::shared_ptr<const ByteSource> source = OpenReadOnlyFile(path);
    if (!source) return false;
    return OpenFrom(std::move(source));
}

bool FileReadSeekVmdk::OpenFrom(std::shared_ptr<const ByteSource> source) {
    m_nFileSize = static_cast<std::int64_t>(source->Size());
    // Cleared first, so a flat file or one without a descriptor does not keep the values of an
    // earlier open.
    m_descriptor = VmdkDescriptorInfo();
    std::uint8_t head[512] = {};
    const std::size_t got = source->ReadAt(0, head, sizeof head);
    m_header = DecodeVmdkSparseHeader(ByteView(head, got));
    if (!m_header.hasMagic) {
        OpenFlat(source);
        return true;
    }
    return OpenSparse(source);
}

void FileReadSeekVmdk::OpenFlat(const std::shared_ptr<const ByteSource>& source) {
    std::uint64_t size = source->Size();
    // Two sectors at least, so that one sector of data remains once a footer is cut off: 1049088
    // bytes ending in a fixed-disk footer give a disk of 1048576 bytes, 2048 sectors.
    if (size >= 1024) {
        std::uint8_t tail[512];
        if (source->ReadAt(size - 512, tail, sizeof tail) == sizeof tail &&
            DecodeVhdFooter(ByteView(tail, sizeof tail)).EndsFixedDisk(size))
            size -= 512;
    }
    SetImage(std::make_shared<FlatDiskImage>(source, size), size / 512, true);
}

bool FileReadSeekVmdk::OpenSparse(const std::shared_ptr<const ByteSource>& source) {
    using namespace reader_messages;
    const std::uint64_t fileSize = source->Size();
    if (m_header.IsCompressed()) {
        Tell(m_messages, kCompressedVmdk);
        return false;
    }
    // Must come before the directory is sized, since the entry count taken from the header decides
    // the allocation below.
    if (!m_header.IsUsable(fileSize)) {
        Tell(m_messages, kInvalidVmdkHeader);
        return false;
    }

    const std::uint64_t entries = m_header.DirectoryEntries();
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(entries * 4));
    if (source->ReadAt(m_header.ChosenDirectoryOffset() * 512, bytes.data(), bytes.size()) != bytes.size()) {
        Tell(m_messages, kInvalidVmdkHeader);
        return false;
    }
    std::vector<std::uint32_t> directory(static_cast<std::size_t>(entries));
    const ByteView view(bytes.data(), bytes.size());
    for (std::size_t i = 0; i < directory.size(); ++i) directory[i] = view.Le32(4 * i);

    // The embedded descriptor is optional: the extents of a split disk often carry none.
    if (m_header.descriptorOffset > 0 && m_header.descriptorSize > 0 && m_header.descriptorOffset < fileSize / 512) {
        const std::uint64_t start = m_header.descriptorOffset * 512;
        // The limit is applied in sectors (2048 at most), before multiplying, so a huge
        // descriptorSize cannot overflow. As start lies below fileSize, the subtraction in the
        // next line cannot wrap.
        const std::uint64_t area = std::min(m_header.descriptorSize, kMaxEmbeddedDescriptor / 512) * 512;
        std::string text(static_cast<std::size_t>(std::min(area, fileSize - start)), '\0');
        text.resize(source->ReadAt(start, text.data(), text.size()));
        m_descriptor = ParseVmdkDescriptor(text);
    }

    std::uint64_t total = 0;
    for (const VmdkExtentEntry& extent : m_descriptor.m_extents) {
        if (!IsReadableExtentType(extent.m_strType)) {
            Tell(m_messages, std::u16string(kExtentTypeNotSupported) + extent.m_strType);
            return false;
        }
        total += extent.m_nSectors;
        m_strDiskType = extent.m_strType;
    }
    // Without extent lines the header's capacity is the disk size. Otherwise the sum counts: lines
    // of 1024 and 2048 sectors against a capacity of 2048 give 3072, cut to 2048 below.
    if (m_descriptor.m_extents.empty()) total = m_header.capacity;
    // The grains end with the capacity: lines that claim more are not believed.
    if (total > m_header.capacity) {
        Tell(m_messages, kDiskLargerThanImage);
        total = m_header.capacity;
    }

    SetImage(std::make_shared<VmdkSparseImage>(source, m_header, std::move(directory)), total, true);
    return true;
}

}  // namespace vanterra
