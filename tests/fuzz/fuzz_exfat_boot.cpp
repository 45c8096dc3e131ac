// Decodes the input's first sector as an exFAT boot sector: a sector that passes the checks
// must give a geometry whose byte counts hold without overflow and lie inside the volume.
#include <cstddef>
#include <cstdint>

#include "engine/base/ByteView.h"
#include "engine/disk/ExFatBootSector.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const vanterra::ExFatBootSector boot = vanterra::DecodeExFatBootSector(vanterra::ByteView(data, size));
    if (!boot.Check()) return 0;
    const std::int64_t volume = boot.VolumeBytes();
    if (boot.ClusterSize() > (std::int64_t{32} << 20) || boot.FatBytes() >= volume || boot.HeapBytes() >= volume)
        __builtin_trap();
    return 0;
}
