// Walks arbitrary block maps: twelve direct and three indirect pointers in the first 60 bytes,
// the indirect blocks after.
#include "engine/fs/ext/ExtBlockMap.h"
#include "tests/fuzz/ExtMapFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vanterra::fuzz::FuzzExtMap<vanterra::ExtBlockMap>(data, size);
    return 0;
}
