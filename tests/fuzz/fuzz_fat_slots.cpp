// Feeds arbitrary bytes to the directory-slot decoder as one directory, slot by slot: every
// entry it gives has a name no longer than 20 long-name slots hold, and never an empty one.
#include <cstddef>
#include <cstdint>

#include "engine/base/ByteView.h"
#include "engine/base/OemCodePage.h"
#include "engine/fs/fat/FatSlotDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vanterra::FatSlotDecoder decoder(vanterra::Cp437Table());
    vanterra::FatEntry entry;
    for (std::size_t at = 0; at + 32 <= size; at += 32) {
        const vanterra::ByteView slot(data + at, 32);
        if (decoder.Feed(slot, entry) != vanterra::FatSlotKind::Entry) continue;
        if (entry.name.empty() || entry.name.size() > vanterra::FatSlotDecoder::kMaxRun * 13) __builtin_trap();
        if ((entry.deleted != 0) != (data[at] == 0xE5)) __builtin_trap();
    }
    vanterra::TidyShortName(vanterra::RawShortName(vanterra::ByteView(data, size), vanterra::Cp437Table()));
    return 0;
}
