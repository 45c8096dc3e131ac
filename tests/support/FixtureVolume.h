#pragma once
// A fixture's disk image opened as the image page opens a single sparse VMDK, the volume its
// partition table gives at a start sector, and that volume scanned by the parser the registry
// makes for its file system: the start of every road test, whatever the file system.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/disk/readWriteInterface.h"
#include "engine/disk/VolumeInfo.h"
#include "engine/fs/VolumeParser.h"

namespace vanterra::test {

struct FixtureVolume {
    std::unique_ptr<readWriteInterface> reader;  // null when the image does not open
    VolumeInfo volume;                           // m_nStartSector 0 when the table has no such volume

    // `gpt`: the table is read as the GPT ("GPT format" ticked on the partition search).
    FixtureVolume(const std::string& family, const std::string& archive, const std::string& image,
                std::int64_t startSector, bool gpt = false);

    // The registry's parser for the volume, set up by `prepare` (its clock, say) and scanned
    // in `mode` with the root named "ROOT"; null when the registry has none.
    std::unique_ptr<VolumeParser> Scan(ScanMode mode, const std::function<void(VolumeParser&)>& prepare = {}) const;
};

}  // namespace vanterra::test
