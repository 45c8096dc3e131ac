#pragma once
// A flat disk held in memory, or read from any byte source, for tests and fuzz targets. It is
// open from construction.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/base/ByteSource.h"
#include "engine/disk/readWriteInterface.h"

namespace vanterra {

class MemoryDiskReader final : public readWriteInterface {
public:
    explicit MemoryDiskReader(std::vector<std::uint8_t> bytes);
    // The disk is the whole of `source`.
    explicit MemoryDiskReader(std::shared_ptr<const ByteSource> source);

    bool Open(const std::u16string& path) override;
};

}  // namespace vanterra
