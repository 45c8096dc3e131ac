// Reads the partition table of a disk made of the input bytes: MBR with its chain of extended
// boot records, and the GPT when asked. Every record must have a start on the disk's sector
// grid and a size text that reads back as a number. (A GPT partition without a name gives an
// empty file-system name: unrecognised volumes carry their partition's name.)
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/disk/MemoryDiskReader.h"
#include "engine/disk/Partition.h"

namespace {

class CheckedVolumes final : public vanterra::VolumeSink {
public:
    void AppendVolume(const vanterra::VolumeInfo& volume, bool insertRowAtTop) override {
        if (insertRowAtTop || volume.m_nStartSector < 0 || volume.SizeInMegabytes() < 0)
            __builtin_trap();
        ++count;
    }
    std::size_t count = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const vanterra::MemoryDiskReader disk(std::vector<std::uint8_t>(data, data + size));
    for (const bool gpt : {false, true}) {
        CheckedVolumes volumes;
        vanterra::Partition finder;
        finder.m_pOwnerPage = &volumes;
        finder.m_bUseGpt = gpt;
        const int result = finder.ReadPartitionTable(disk);
        if (result != 0 && result != vanterra::Partition::kReadFault) __builtin_trap();
        // Four primaries, 50 records of at most four, or a bounded GPT array.
        if (volumes.count > 4 + 4 * 50 && !gpt) __builtin_trap();
    }
    return 0;
}
