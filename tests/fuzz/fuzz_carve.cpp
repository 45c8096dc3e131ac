// Carves arbitrary volume bytes with arbitrary valid tables: start and end signatures with
// wildcards, approximate sizes from 0 up, size fields of 1 to 8 bytes anywhere in the sector,
// skips. Every listed file lies inside the scanned bytes and nothing is read outside a buffer.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/base/ByteView.h"
#include "engine/disk/MemoryDiskReader.h"
#include "engine/raw/RawSettingFields.h"
#include "engine/raw/myJpg.h"

using namespace vanterra;

namespace {

constexpr std::size_t kTypeBytes = 40;

RawSignatureSetting TypeFrom(ByteView b) {
    RawSignatureSetting s;
    s.extension = {u'x', static_cast<char16_t>(u'a' + b.U8(0) % 26), 0, 0, 0};
    s.extensionLength = 2;
    s.startLength = static_cast<std::uint8_t>(1 + b.U8(1) % 10);
    s.endLength = static_cast<std::uint8_t>(b.U8(2) % 11);
    for (std::size_t i = 0; i < 10; ++i) {
        // Few distinct byte values, so that signatures do occur in the volume.
        s.startSignature[i] = i < s.startLength ? static_cast<std::uint8_t>(b.U8(3 + i) % 4 == 0 ? 0x2A : b.U8(3 + i) % 3) : 0;
        s.endSignature[i] = i < s.endLength ? static_cast<std::uint8_t>(b.U8(13 + i) % 4 == 0 ? 0x2A : b.U8(13 + i) % 3) : 0;
    }
    s.startOffset = static_cast<std::int16_t>(b.U8(23) % (513 - s.startLength));
    if (b.U8(24) % 2 == 0) {
        s.sizeFieldBytes = 1 + b.U8(25) % 8;
        s.sizeFieldOffset = 1 + static_cast<std::int32_t>(b.Le16(26) % static_cast<std::uint32_t>(512 - s.sizeFieldBytes));
    }
    s.headerSize = static_cast<std::int32_t>(b.Le16(28));
    s.sizeIncludesHeader = b.U8(30) & 1;
    s.approximateSize = static_cast<std::int64_t>(b.Le32(31) % 70000);
    s.skipSize = static_cast<std::int64_t>(b.Le32(35) % 70000);
    s.category[0] = static_cast<char16_t>(u'A' + b.U8(39) % 3);
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const std::size_t types = 1 + data[0] % 4;
    if (size < 3 + types * kTypeBytes) return 0;
    myJpg engine;
    for (std::size_t t = 0; t < types; ++t) {
        const RawSignatureSetting s = TypeFrom(ByteView(data + 3 + t * kTypeBytes, kTypeBytes));
        if (!SettingPlacesFit(s) || !SettingSizesFit(s)) __builtin_trap();
        engine.AddFileType(s);
    }
    const std::uint8_t* volume = data + 3 + types * kTypeBytes;
    const std::size_t volumeSize = size - 3 - types * kTypeBytes;
    // Chunks of one to eight sectors, so that starts, ends and the bytes carried between chunks
    // meet chunk ends inside a small input as they do every megabyte of a disk. The scan may be
    // longer than the disk (the rest reads as zeros) or end inside it.
    const std::size_t chunkSectors = 1 + data[1] % 8;
    engine.SetChunkSectors(static_cast<std::int64_t>(chunkSectors));
    const auto scanned = static_cast<std::int64_t>(volumeSize + (data[1] / 8 % 3) * chunkSectors * 512 + data[2] * 7);
    engine.m_pReader = std::make_unique<MemoryDiskReader>(std::vector<std::uint8_t>(volume, volume + volumeSize));
    engine.m_nBytesToScan = scanned;
    if (!engine.CarveSignatures()) __builtin_trap();
    for (const CarvedFileEntry& e : engine.CarvedFiles())
        if (e.start < 0 || e.size <= 0 || e.start > scanned - e.size) __builtin_trap();
    return 0;
}
