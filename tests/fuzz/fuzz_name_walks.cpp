// The name search and the recycle-bin pass over a random link table under every file system's
// rule, with random index files among the entries: both must end, and whatever names the pass
// gives ("..\..\x", "a/b" included), a save of the result writes nothing outside its folder.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/OutputFolder.h"
#include "engine/fs/exfat/ExFatTraitRows.h"
#include "engine/fs/ext/ExtTraitRows.h"
#include "engine/fs/fat/FatTraitRows.h"
#include "engine/fs/hfsplus/HfsTraitRows.h"
#include "engine/fs/ntfs/NtfsTraitRows.h"
#include "engine/scan/NameSearch.h"
#include "engine/scan/RecycleBinNames.h"
#include "engine/scan/SaveWalk.h"
#include "tests/support/FakeParser.h"
#include "tests/support/FsFakes.h"
#include "tests/support/RecordingHits.h"
#include "tests/support/RecycleIndexBytes.h"

namespace {

using namespace vanterra;

// Hands out the input byte by byte. Past the end Byte() gives 0, so a short input still fills the
// whole table and each loop over it ends.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    std::uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    // Ordinary bytes give -1 to `count`, so a link can name no entry, a real one or the index just
    // past the last. With a count of 40, byte 0 gives -1, 41 gives 40 and 42 wraps to -1 again.
    std::int64_t Link(std::int64_t count) {
        const std::uint8_t b = Byte();
        if (b == 0xFF) return -1;
        if (b == 0xFE) return INT64_MAX;
        return static_cast<std::int64_t>(b) % (count + 2) - 1;
    }
    // The first byte sets the length, 0 to `most`; the result is shorter when the input runs out,
    // not padded with zeros.
    std::string Bytes(std::size_t most) {
        std::string out;
        const std::size_t n = Byte() % (most + 1);
        for (std::size_t i = 0; i < n && m_at < m_size; ++i) out.push_back(static_cast<char>(Byte()));
        return out;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

const char16_t* const kNames[] = {u"$RECYCLE.BIN", u"$Recycle.Bin", u"$IA.txt", u"$RA.txt", u"$RA.txt ",
                                  u"S-1-5",        u".",            u"a.txt",   u"",        u"$I",
                                  u"$R",           u" b.TXT ",      u"..",      u"$IB",     u"$RB"};
// Former paths for the index files, with parent steps, a slash inside a component and a device
// name, none of which may reach the saved paths as they stand.
const char16_t* const kFormer[] = {u"C:\\..\\..\\x", u"C:\\a/b", u"C:\\..", u"C:\\CON", u"C:\\ok.txt", u"C:\\"};
const char16_t* const kPatterns[] = {u"txt", u"^\\$R", u"[", u"a|b", u"\\.$", u"", u"(a*)*$"};
// The search and the recycle-bin pass of every file system's row.
const ParserTraits* const kRows[] = {&kNtfsTraits, &kFat16Traits, &kFat32Traits, &kExFatTraits, &kExtTraits, &kHfsTraits};


}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    const std::int64_t count = in.Byte() % 40 + 1;
    std::vector<test::FakeParser::Entry> entries;
    for (std::int64_t k = 0; k < count; ++k) {
        // The order of the reads is the input's format: moving one changes what every later byte
        // means.
        const std::uint8_t flags = in.Byte();
        test::FakeParser::Entry e;
        e.name = kNames[in.Byte() % std::size(kNames)];
        e.folder = (flags & 1) != 0;
        e.deleted = (flags & 2) != 0;
        // Bit 2 is inverted, so a zero flags byte gives a live record that is no folder.
        e.record = (flags & 4) == 0;
        e.device = (flags & 8) != 0;
        e.firstChild = in.Link(count);
        e.nextSibling = in.Link(count);
        // Bit 4 picks a built index file, version 2 if bit 5 is set too: 0x30 gives version 2,
        // 0x10 version 1. Without bit 4 the content is up to 64 raw bytes.
        if (flags & 16) {
            const auto index = (flags & 32) ? test::IndexV2(kFormer[in.Byte() % std::size(kFormer)])
                                            : test::IndexV1(kFormer[in.Byte() % std::size(kFormer)]);
            e.bytes.assign(index.begin(), index.end());
        } else {
            e.bytes = in.Bytes(64);
        }
        entries.push_back(std::move(e));
    }
    std::vector<std::int64_t> top;
    // Up to five top-level links, which may repeat or lie outside the table.
    for (std::uint8_t n = in.Byte() % 6; n > 0; --n) top.push_back(in.Link(count));

    test::FakeParser parser(entries, top);
    // The two rules are drawn separately, so they may come from different file systems.
    parser.m_traits.search = kRows[in.Byte() % std::size(kRows)]->search;
    parser.m_traits.recycle = kRows[in.Byte() % std::size(kRows)]->recycle;

    RestoreRecycleBinNames(parser);
    Job job;
    test::RecordingHits hits;
    SearchNames(parser, u"ROOT", kPatterns[in.Byte() % std::size(kPatterns)], job, hits);
    // However the links loop or share children, an entry may be hit once at most.
    if (static_cast<std::int64_t>(hits.hits.size()) > count) __builtin_trap();

    test::MemoryOutputFolder out;
    SaveFolder(parser, kNoEntryKey, out, u"out", u"ROOT/");
    for (const auto& [path, file] : out.files) {
        // A match at position 0 only, so this is a prefix test.
        if (path.rfind(u"out/", 0) != 0) __builtin_trap();
        std::size_t start = 4;
        // With `<=`, a path ending in a slash has its empty last component tested too: "out/a/"
        // tests "a", then the empty rest at 6.
        while (start <= path.size()) {
            const std::size_t end = std::min(path.find(u'/', start), path.size());
            if (!IsPlainNameComponent(std::u16string_view(path).substr(start, end - start))) __builtin_trap();
            start = end + 1;
        }
    }
    return 0;
}
