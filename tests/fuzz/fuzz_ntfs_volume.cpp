// Scans arbitrary bytes as an NTFS volume in memory in the three modes: boot sector, MFT
// location (and the sweep when the boot sector is damaged), the MFT read, linking, the
// extraction of entries, the Deep sweep and the search for MFT copies with a rebuild.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/OutputFolder.h"
#include "engine/disk/MemoryDiskReader.h"
#include "engine/fs/ntfs/ntfs.h"

namespace {

class NullFile final : public vanterra::OutputFile {
public:
    bool Write(const void*, std::size_t count) override {
        written += count;
        return written < (std::size_t{64} << 20);
    }
    bool SetTimes(const vanterra::FileTimes&) override { return true; }
    bool Close() override { return true; }
    std::size_t written = 0;
};

class NullFolder final : public vanterra::OutputFolder {
public:
    bool MakeFolder(const std::u16string&, std::u16string_view, std::u16string& made) override {
        made = u"x";
        return true;
    }
    std::unique_ptr<vanterra::OutputFile> MakeFile(const std::u16string&, std::u16string_view,
                                                   std::u16string& made) override {
        made = u"x";
        return std::make_unique<NullFile>();
    }
    bool Exists(const std::u16string&, std::u16string_view) override { return false; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (std::size_t{4} << 20)) return 0;
    vanterra::MemoryDiskReader reader(std::vector<std::uint8_t>(data, data + size));
    NullFolder folder;
    for (int mode = 0; mode < 3; ++mode) {
        vanterra::ntfs parser;
        parser.m_pReader = &reader;
        parser.m_volumeInfo.m_strSize = u"1  MB";
        if (mode == 0) parser.Scan(vanterra::ScanMode::Standard, &reader, u"ROOT");
        if (mode == 1) parser.Scan(vanterra::ScanMode::Deep, &reader, u"ROOT");
        if (mode == 2 && !parser.FindCandidates(&reader, 3).lists[0].offsets.empty())
            parser.Rebuild(vanterra::AdvancedChoice{0, 8}, u"ROOT");
        for (std::size_t i = 0; i < parser.m_entries.size() && i < 64; ++i) {
            parser.GetTimesText(static_cast<std::int64_t>(i));
            parser.DumpFile(static_cast<std::int64_t>(i), folder, u"o", u"");
        }
        for (const std::int64_t key : parser.TopLevelKeys()) parser.Children(key);
    }
    return 0;
}
