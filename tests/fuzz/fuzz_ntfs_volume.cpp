// Scans arbitrary bytes as an NTFS volume in memory, in one of the three modes, which the
// input's last byte chooses: boot sector, MFT location (and the sweep when the boot sector is
// damaged), the MFT read, linking, the extraction of entries; the Deep sweep; or the search
// for MFT copies with a rebuild.
#include "tests/fuzz/VolumeParserFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vanterra::fuzz::FuzzVolumeParser(u"ntfs", data, size, 2 * vanterra::fuzz::kFuzzVolumeBytes,
                                     vanterra::fuzz::FuzzModes::LastByte);
    return 0;
}
