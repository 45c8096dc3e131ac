// Scans arbitrary bytes as a FAT32 and as a FAT16 volume in memory in both modes: the boot
// check, the walk, the search for copies of the FAT and the rebuild, with extraction.
#include "tests/fuzz/VolumeParserFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vanterra::fuzz::FuzzVolumeParser(u"fat32", data, size);
    vanterra::fuzz::FuzzVolumeParser(u"fat16", data, size);
    return 0;
}
