// Scans arbitrary bytes as a FAT volume in memory, in one of the two modes: the boot check,
// the walk, the search for copies of the FAT and the rebuild, with extraction. The parser is
// the one the volume list would choose, FAT32 where the boot sector's 16-bit FAT size is 0 and
// FAT16 elsewhere, so each volume costs one parser's run and both are reached across the
// corpus; the input's last byte chooses the mode.
#include "engine/disk/FatBootSector.h"
#include "tests/fuzz/VolumeParserFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::size_t volumeBytes = size > 0 ? size - 1 : 0;
    const bool fat32 = vanterra::DecodeFatBootSector(vanterra::ByteView(data, volumeBytes)).fat32;
    vanterra::fuzz::FuzzVolumeParser(fat32 ? u"fat32" : u"fat16", data, size, vanterra::fuzz::kFuzzVolumeBytes / 2,
                                     vanterra::fuzz::FuzzModes::LastByte);
    return 0;
}
