// Scans arbitrary bytes as an ext volume in memory: the superblock search, descriptors, inode
// tables, directory names, linking, and the extraction of files.
#include "tests/fuzz/VolumeParserFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vanterra::fuzz::FuzzVolumeParser(u"extX", data, size);
    return 0;
}
