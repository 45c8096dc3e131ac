#pragma once
// An exFAT parser over an image in memory, wired as the page wires it (recording sinks, a zone
// a fixed number of minutes east of UTC), with the listing and extraction the tests compare.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/disk/MemoryDiskReader.h"
#include "engine/fs/exfat/Fat64Class.h"
#include "engine/scan/ForEachEntry.h"
#include "tests/support/FsFakes.h"
#include "tests/support/RecordingSinks.h"

namespace vanterra::test {

struct ExFatVolume {
    std::unique_ptr<MemoryDiskReader> reader;
    Fat64Class parser;
    RecordingTree tree;
    FakeIcons icons;
    RecordingStatus status;
    RecordingProgress progress;
    ScanOutcome outcome;

    explicit ExFatVolume(std::vector<std::uint8_t> image, int zoneMinutes = 0)
        : reader(std::make_unique<MemoryDiskReader>(std::move(image))) {
        parser.m_pTree = &tree;
        parser.m_pIcons = &icons;
        parser.m_pStatusWnd = &status;
        parser.m_hNotifyWnd = &progress;
        parser.m_pReader = reader.get();
        parser.m_volumeInfo = VolumeInfo(u"FAT64", 0, VolumeInfo::kSizeTextFound,
                                         static_cast<std::int64_t>(reader->TotalSectors() / 2048), 0);
        parser.SetLocalTime(std::make_unique<FixedOffsetTime>(zoneMinutes * 60));
    }
    ExFatVolume& Standard() {
        outcome = parser.Scan(ScanMode::Standard, reader.get(), u"ROOT");
        return *this;
    }

    std::int64_t Find(std::u16string_view path) const {
        for (const auto& [p, key] : Listing())
            if (p == path) return key;
        return kNoEntryKey;
    }
    // Every entry by path (folders end in "/"), in tree order.
    std::vector<std::pair<std::u16string, std::int64_t>> Listing() const {
        std::vector<std::pair<std::u16string, std::int64_t>> out;
        ForEachEntry(parser, [&](const std::u16string& path, std::int64_t key) { out.emplace_back(path, key); });
        return out;
    }
    std::vector<std::uint8_t> Extracted(std::int64_t key) const {
        MemoryOutputFolder out;
        parser.Extract(key, out, u"o", u"f");
        return out.files.empty() ? std::vector<std::uint8_t>{} : out.files.begin()->second.bytes;
    }
};

}  // namespace vanterra::test
