// Walks arbitrary extent trees: the root in the first 60 bytes, index and leaf blocks after.
#include "engine/fs/ext/ExtExtentTree.h"
#include "tests/fuzz/ExtMapFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vanterra::fuzz::FuzzExtMap<vanterra::ExtExtentTree>(data, size);
    return 0;
}
