// Classifies the input's first sector, then scans a disk made of the input bytes for boot
// sectors, with and without skipping the volumes found.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/base/ByteView.h"
#include "engine/disk/FileSystemRecognition.h"
#include "engine/disk/MemoryDiskReader.h"
#include "engine/disk/Partition.h"

namespace {

class CheckedVolumes final : public vanterra::VolumeSink {
public:
    explicit CheckedVolumes(std::int64_t sectors) : m_sectors(sectors) {}
    void AppendVolume(const vanterra::VolumeInfo& volume, bool insertRowAtTop) override {
        // Every find lies on the disk, and no volume under 1 MiB is listed.
        if (!insertRowAtTop || volume.m_nStartSector < 0 || volume.m_nStartSector >= m_sectors ||
            volume.SizeInMegabytes() < 1)
            __builtin_trap();
    }

private:
    std::int64_t m_sectors;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const vanterra::BootSectorClass found = vanterra::ClassifyBootSector(vanterra::ByteView(data, size));
    if (found.row == nullptr && found.sectors != 0) __builtin_trap();

    const vanterra::MemoryDiskReader disk(std::vector<std::uint8_t>(data, data + size));
    for (const bool skip : {false, true}) {
        CheckedVolumes volumes(static_cast<std::int64_t>(disk.TotalSectors()));
        vanterra::Partition finder;
        finder.m_pOwnerPage = &volumes;
        finder.m_bSkipFoundVolume = skip;
        if (finder.ScanBootSectors(disk, disk.TotalSectors()) != 1) __builtin_trap();
    }
    return 0;
}
