// Scans arbitrary bytes as a FAT volume in memory: the boot check, the walk, the search for
// copies of the FAT and the rebuild, with extraction. The input's last byte chooses the mode
// (bit 0: Standard or Advanced) and the parser (bit 1: FAT16 or FAT32), as "Treat file system
// as" may put either parser to any volume, whatever its boot sector says, so that each input
// costs one parser's run in one mode.
#include "tests/fuzz/VolumeParserFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const bool fat32 = size > 0 && (data[size - 1] & 2) != 0;
    vanterra::fuzz::FuzzVolumeParser(fat32 ? u"fat32" : u"fat16", data, size, vanterra::fuzz::kFuzzVolumeBytes / 2,
                                     vanterra::fuzz::FuzzModes::LastByte);
    return 0;
}
