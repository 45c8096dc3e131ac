// Scans arbitrary bytes as an exFAT volume in memory in both modes: the boot sector, the root's
// chain, folders read whole, linking and extraction; then the one-pass candidate search, the
// sweep and the rebuild.
#include "tests/fuzz/VolumeParserFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vanterra::fuzz::FuzzVolumeParser(u"exfat", data, size);
    return 0;
}
