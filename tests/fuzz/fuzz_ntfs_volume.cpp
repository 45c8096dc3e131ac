// Scans arbitrary bytes as an NTFS volume in memory in the three modes: boot sector, MFT
// location (and the sweep when the boot sector is damaged), the MFT read, linking, the
// extraction of entries, the Deep sweep and the search for MFT copies with a rebuild.
#include "tests/fuzz/VolumeParserFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vanterra::fuzz::FuzzVolumeParser(u"ntfs", data, size, 2 * vanterra::fuzz::kFuzzVolumeBytes);
    return 0;
}
