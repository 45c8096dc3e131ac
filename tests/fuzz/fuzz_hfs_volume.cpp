// Scans arbitrary bytes as an HFS+ volume in memory in Standard and Deep mode: the volume
// header (and its alternate), both trees read through their forks, the deep sweep with the node
// size found from the leaves, linking, and the extraction of entries.
#include "tests/fuzz/VolumeParserFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vanterra::fuzz::FuzzVolumeParser(u"HFS+", data, size);
    return 0;
}
