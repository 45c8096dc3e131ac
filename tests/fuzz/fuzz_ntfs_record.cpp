// Feeds arbitrary 1024-byte records to the record decoder (fixups, attribute walk, names,
// value spans, run lists), the attribute-list walk and LZNT1.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/fs/ntfs/Lznt1.h"
#include "engine/fs/ntfs/NtfsRecordView.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> raw(vanterra::kMftRecordSize, 0);
    std::memcpy(raw.data(), data, size < raw.size() ? size : raw.size());
    vanterra::NtfsRecordView view;
    view.Decode(raw.data(), 0);
    const std::uint8_t* end = view.Raw().data() + view.Raw().size();
    for (const auto& a : view.Attributes()) {
        const vanterra::ByteView value = view.Value(a);
        if (value.data() != nullptr && value.data() + value.size() > end) __builtin_trap();
        if (a.type == vanterra::kAttrAttributeList) vanterra::DecodeAttributeList(value);
        std::uint64_t clusters = 0;
        for (const auto& r : a.runs) clusters += r.clusterCount;
        if (!a.runs.empty() && clusters > static_cast<std::uint64_t>(a.lastVcn - a.firstVcn + 1)) __builtin_trap();
    }
    view.FileNames();

    // The bytes past the first record as one compression unit.
    if (size > 1024) {
        std::vector<std::uint8_t> out(65536);
        vanterra::Lznt1State state;
        state.input = data + 1024;
        state.inputLength = size - 1024;
        state.output = out.data();
        state.outputCapacity = out.size();
        vanterra::DecompressLznt1(state);
        if (state.outputLength > out.size()) __builtin_trap();
    }
    return 0;
}
