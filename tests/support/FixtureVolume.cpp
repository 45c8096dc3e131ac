/*
 * Opens a fixture image, lists its partitions into a local sink and keeps the one at the wanted
 * start sector; a scan then builds a parser for that volume's file system. The constructor reports
 * failure only through its fields, so callers check reader and volume before relying on them.
 */
#include "tests/support/FixtureVolume.h"

#include <vector>

#include "engine/base/StatusSink.h"
#include "engine/base/Utf16.h"
#include "engine/disk/BuildDiskReader.h"
#include "engine/disk/Partition.h"
#include "engine/disk/VolumeSink.h"
#include "engine/fs/ParserRegistry.h"
#include "tests/support/Fixture.h"

namespace vanterra::test {
namespace {

class Volumes final : public VolumeSink {
public:
    void AppendVolume(const VolumeInfo& v, bool) override { found.push_back(v); }
    std::vector<VolumeInfo> found;
};

class NoStatus final : public StatusSink {
public:
    void SetStatus(std::u16string_view) override {}
};

}  // namespace

FixtureVolume::FixtureVolume(const std::string& family, const std::string& archive, const std::string& image,
                         std::int64_t startSector, bool gpt) {
    reader = BuildDiskReader({kImagePageId, ImageKind::Vmdk, false, false, u"SPARSE"}, nullptr);
    if (!reader || !reader->Open(Utf8ToUtf16(FixturePath(family, archive, image)))) {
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
    // Without a match, volume keeps its default values; if several entries share the start sector,
    // the last one stays.
    for (const auto& v : volumes.found)
        if (v.m_nStartSector == startSector) volume = v;
}

std::unique_ptr<VolumeParser> FixtureVolume::Scan(ScanMode mode, const std::function<void(VolumeParser&)>& prepare) const {
    auto parser = MakeParser(volume.m_strFileSystem);
    if (!parser) return parser;
    // The parser borrows the reader this object owns, so the FixtureVolume must outlive it. Both
    // fields are set before prepare runs, which can therefore see or change them ahead of the
    // scan.
    parser->m_pReader = reader.get();
    parser->m_volumeInfo = volume;
    if (prepare) prepare(*parser);
    parser->Scan(mode, reader.get(), u"ROOT");
    return parser;
}

}  // namespace vanterra::test
