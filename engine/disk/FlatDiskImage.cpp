/*
 * Maps each offset to the same offset in the source, as one stored run.
 */
#include "engine/disk/FlatDiskImage.h"

#include <algorithm>

namespace vanterra {

DiskRun FlatDiskImage::Map(std::uint64_t offset, std::uint64_t maxLength) const {
    DiskRun run;
    run.kind = DiskRun::Kind::Stored;
    // Needs offset <= m_size, else the subtraction wraps.
    run.length = std::min(maxLength, m_size - offset);
    run.source = m_source.get();
    run.sourceOffset = offset;
    return run;
}

}  // namespace vanterra
