#include "engine/disk/SplitDiskImage.h"

#include <algorithm>

namespace vanterra {

SplitDiskImage::SplitDiskImage(std::vector<Extent> extents) {
    // Empty extents hold nothing and would only confuse the search.
    for (Extent& extent : extents) {
        if (extent.length == 0) continue;
        m_starts.push_back(m_size);
        m_size += extent.length;
        m_extents.push_back(std::move(extent));
    }
}

DiskRun SplitDiskImage::Map(std::uint64_t offset, std::uint64_t maxLength) const {
    const auto after = std::upper_bound(m_starts.begin(), m_starts.end(), offset);
    const auto index = static_cast<std::size_t>(after - m_starts.begin()) - 1;
    const Extent& extent = m_extents[index];
    const std::uint64_t inExtent = offset - m_starts[index];
    const std::uint64_t left = std::min(maxLength, extent.length - inExtent);

    DiskRun run;
    const std::uint64_t imageSize = extent.image ? extent.image->Size() : 0;
    if (inExtent >= imageSize) {
        // A missing file, or a file shorter than its extent.
        run.kind = DiskRun::Kind::Unreadable;
        run.length = left;
        return run;
    }
    run = extent.image->Map(inExtent, std::min(left, imageSize - inExtent));
    return run;
}

bool SplitDiskImage::RefersPastEnd() const {
    // A missing or short extent file is told when the image opens; here only what the extents'
    // own tables say.
    for (const Extent& extent : m_extents)
        if (extent.image && extent.image->RefersPastEnd()) return true;
    return false;
}

}  // namespace vanterra
