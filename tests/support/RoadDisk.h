#pragma once
// A fixture's disk as the road opens it: the VMDK through the reader the image page builds,
// and the volume the partition table gives at one sector.

#include <memory>
#include <string>
#include <vector>

#include "engine/base/StatusSink.h"
#include "engine/base/Utf16.h"
#include "engine/disk/BuildDiskReader.h"
#include "engine/disk/Partition.h"
#include "engine/disk/VolumeSink.h"
#include "engine/fs/EntriesView.h"
#include "engine/fs/ResultTreeSink.h"
#include "tests/support/Fixture.h"

namespace vanterra::test {

struct RoadDisk {
    std::unique_ptr<readWriteInterface> reader;
    VolumeInfo volume;

    // `gpt`: the table is read as the GPT ("GPT format" ticked on the volume list).
    RoadDisk(const std::string& family, const std::string& archive, const std::string& file, std::int64_t startSector,
             bool gpt = false) {
        reader = BuildDiskReader({kImagePageId, ImageKind::Vmdk, false, false, u"SPARSE"}, nullptr);
        if (!reader || !reader->Open(Utf8ToUtf16(FixturePath(family, archive, file)))) {
            reader.reset();
            return;
        }
        Volumes volumes;
        NoStatus status;
        Partition finder;
        finder.m_pOwnerPage = &volumes;
        finder.m_pStatusWnd = &status;
        finder.m_bUseGpt = gpt;
        if (finder.ReadPartitionTable(*reader) != 0) return;
        for (const auto& v : volumes.found)
            if (v.m_nStartSector == startSector) volume = v;
    }

private:
    class Volumes final : public VolumeSink {
    public:
        void AppendVolume(const VolumeInfo& v, bool) override { found.push_back(v); }
        std::vector<VolumeInfo> found;
    };
    class NoStatus final : public StatusSink {
    public:
        void SetStatus(std::u16string_view) override {}
    };
};

// The key among `keys` whose entry is named `name`, or kNoEntryKey.
inline std::int64_t ChildNamed(const EntriesView& view, const std::vector<std::int64_t>& keys, std::u16string_view name) {
    for (const std::int64_t key : keys)
        if (view.Name(key) == name) return key;
    return kNoEntryKey;
}

}  // namespace vanterra::test
