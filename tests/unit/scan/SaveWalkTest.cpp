// The save boundary: the name sanitiser, the collision rule, the save walk over a parser's
// entries and the report of files not written whole.
#include "engine/scan/SaveWalk.h"

#include <gtest/gtest.h>

#include "engine/disk/MemoryDiskReader.h"
#include "engine/fs/ForwardingEntriesView.h"
#include "engine/fs/ntfs/ntfs.h"
#include "engine/scan/NameSanitizer.h"
#include "engine/scan/SaveNameSet.h"
#include "tests/support/FsFakes.h"
#include "tests/support/NtfsImageBuilder.h"

namespace vanterra {
namespace {

using test::RecordBuilder;
using test::VolumeBuilder;

// Each input is one stored name, so separators inside it become "_" and cannot open a new path
// level. Device names get "_" before the first dot ("Com1.tar.gz" gives "Com1_.tar.gz"), while
// "COM10" and "console" are no device names and stay. A name with nothing left after trimming
// becomes "_".
TEST(NameSanitizer, MakesOneSafeComponent) {
    const struct {
        std::u16string in, out;
    } cases[] = {
        {u"evil\\..\\..\\x.txt", u"evil_.._.._x.txt"},
        {u"a/b", u"a_b"},
        {u"CON", u"CON_"},
        {u"nul.txt", u"nul_.txt"},
        {u"Com1.tar.gz", u"Com1_.tar.gz"},
        {u"lpt9", u"lpt9_"},
        {u"COM10", u"COM10"},
        {u"console", u"console"},
        {u"trail. ", u"trail"},
        {u"  padded.txt  ", u"padded.txt"},
        {u".", u"_"},
        {u"..", u"_"},
        {u"", u"_"},
        {u"...", u"_"},
        {u"a:b*c?d\"e<f>g|h", u"a_b_c_d_e_f_g_h"},
        {std::u16string(u"x\x01y\x1F"), u"x_y_"},
        {u".hidden", u".hidden"},
    };
    for (const auto& c : cases) {
        const std::u16string out = SanitizeNameComponent(c.in);
        EXPECT_EQ(out, c.out);
        EXPECT_TRUE(IsPlainNameComponent(out));
    }
    // 304 units come down to 255 by shortening the stem to 251, so the extension survives the cut.
    const std::u16string longName = std::u16string(300, u'a') + u".txt";
    const std::u16string cut = SanitizeNameComponent(longName);
    EXPECT_EQ(cut.size(), 255u);
    EXPECT_EQ(cut.substr(251), u".txt");
}

// Claim remembers the names given out per folder and compares them without regard to case, yet
// writes each in its own spelling. The third "dup.txt" therefore gets 2, and another folder starts
// afresh. A leading dot starts no extension, so ".PROFILE" takes its number at the end.
TEST(SaveNameSet, ClashesGetNumbersBeforeTheExtension) {
    SaveNameSet names;
    EXPECT_EQ(names.Claim(u"/o", u"dup.txt"), u"dup.txt");
    EXPECT_EQ(names.Claim(u"/o", u"DUP.TXT"), u"DUP (1).TXT");
    EXPECT_EQ(names.Claim(u"/o", u"Dup.txt"), u"Dup (2).txt");
    EXPECT_EQ(names.Claim(u"/o", u"noext"), u"noext");
    EXPECT_EQ(names.Claim(u"/o", u"NOEXT"), u"NOEXT (1)");
    EXPECT_EQ(names.Claim(u"/other", u"dup.txt"), u"dup.txt");
    EXPECT_EQ(names.Claim(u"/o", u".profile"), u".profile");
    EXPECT_EQ(names.Claim(u"/o", u".PROFILE"), u".PROFILE (1)");
}

TEST(SaveNameSet, NamesThatDifferByCaseInAnyScriptClash) {
    const struct {
        std::u16string first, second, written;
    } cases[] = {
        {u"\u00C4b.txt", u"\u00E4b.txt", u"\u00E4b (1).txt"},
        {u"\u03A3.txt", u"\u03C3.txt", u"\u03C3 (1).txt"},
        {u"\u03C3.txt", u"\u03C2.txt", u"\u03C2 (1).txt"},
        {u"\U00010400.txt", u"\U00010428.txt", u"\U00010428 (1).txt"},
        {u"\u0130.txt", u"i.txt", u"i.txt"},
    };
    SaveNameSet names;
    for (const auto& c : cases) {
        const std::u16string folder = u"/o/" + c.first;
        EXPECT_EQ(names.Claim(folder, c.first), c.first);
        EXPECT_EQ(names.Claim(folder, c.second), c.written);
    }
}

TEST(SaveNameSet, NumberedNamesStillFitInOneEntry) {
    const std::u16string pair = u"\U00010400";
    const struct {
        // " (1)" takes 4 units: 247 + 4 + 4 for ".txt" is 255 again. In the pair row a stem of 247
        // would end on half a character, so it drops to 246 and the result is 254 long.
        std::u16string name, numbered;
    } cases[] = {
        // 255 units: the stem gives way to " (1)".
        {std::u16string(251, u'a') + u".txt", std::u16string(247, u'a') + u" (1).txt"},
        {std::u16string(255, u'b'), std::u16string(251, u'b') + u" (1)"},
        // The cut would fall between the halves of a pair: the whole character goes.
        {std::u16string(246, u'c') + pair + u"ccc.txt", std::u16string(246, u'c') + u" (1).txt"},
        // An extension that leaves no room for the number is cut with the rest.
        {u"d." + std::u16string(253, u'x'), u"d." + std::u16string(249, u'x') + u" (1)"},
    };
    for (const auto& c : cases) {
        SaveNameSet names;
        // Shows that the sanitiser passes the name unchanged, so any shortening below comes from
        // Claim.
        ASSERT_EQ(SanitizeNameComponent(c.name), c.name);
        EXPECT_EQ(names.Claim(u"/o", c.name), c.name);
        EXPECT_EQ(names.Claim(u"/o", c.name), c.numbered);
    }
    // Two-digit numbers take one more unit from the stem, and every name stays distinct.
    SaveNameSet names;
    const std::u16string name = std::u16string(251, u'e') + u".txt";
    std::set<std::u16string> written;
    // Eleven claims: the plain name, then 1 to 10. The last one needs 246 + 5 + 4 = 255 units.
    for (int i = 0; i <= 10; ++i) {
        const std::u16string claimed = names.Claim(u"/o", name);
        EXPECT_LE(claimed.size(), kMaxNameComponent);
        written.insert(claimed);
    }
    EXPECT_EQ(written.size(), 11u);
    EXPECT_TRUE(written.count(std::u16string(246, u'e') + u" (10).txt"));
}

// The parser holds a bare pointer to the reader and reads through it again when files are saved.
// The reader is declared first so that it is destroyed last.
struct Scanned {
    std::unique_ptr<MemoryDiskReader> reader;
    ntfs parser;
    explicit Scanned(std::vector<std::uint8_t> image) : reader(std::make_unique<MemoryDiskReader>(std::move(image))) {
        parser.m_pReader = reader.get();
        parser.Scan(ScanMode::Standard, reader.get(), u"ROOT");
    }
};

// In these records flag 1 means in use and 2 means folder, so 3 is a live folder and 0 a deleted
// file. Parent 5 is the NTFS root, and 0x80 is the data attribute. The record number serves as the
// key in the saves further down.
TEST(SaveWalk, WritesTheTreeWithSafeUniqueNames) {
    VolumeBuilder v;
    v.Put(16, RecordBuilder(16, 3).FileName(5, u"coll", true).Build());
    // Deleted, but met before the live "DUP.TXT", so it keeps the plain name and the live file
    // gets the number.
    v.Put(17, RecordBuilder(17, 0).FileName(16, u"dup.txt").Resident(0x80, {'o'}).Build());
    v.Put(18, RecordBuilder(18).FileName(16, u"DUP.TXT").Resident(0x80, {'n'}).Build());
    v.Put(19, RecordBuilder(19).FileName(5, u"CON").Resident(0x80, {'c'}).Build());
    v.Put(20, RecordBuilder(20).FileName(5, u"evil\\..\\..\\x.txt").Resident(0x80, {'e'}).Build());
    v.Put(21, RecordBuilder(21).FileName(5, u"$BadClus").Build());
    // A folder that is itself called "..": taken literally, it would put deep.txt outside "coll".
    v.Put(22, RecordBuilder(22, 3).FileName(16, u"..", true).Build());
    v.Put(23, RecordBuilder(23).FileName(22, u"deep.txt").Resident(0x80, {'d'}).Build());
    Scanned s(v.Image());
    EXPECT_EQ(CountFiles(s.parser, kNoEntryKey), 7);  // $MFT and $BadClus included
    test::MemoryOutputFolder out;
    struct Counters final : SaveProgress {
        std::vector<std::int64_t> before;
        std::size_t after = 0;
        void BeforeFile(std::int64_t n, const SavedFile&) override { before.push_back(n); }
        void AfterFile(const SavedFile&) override { ++after; }
    } counters;
    const auto files = SaveFolder(s.parser, kNoEntryKey, out, u"/out", u"ROOT/", &counters);
    // The number passed counts the file about to be written, starting at 1, and a skipped file
    // takes a number as well.
    EXPECT_EQ(counters.before, (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(counters.after, 7u);
    // A view that counts a file once it is written tells the counter without it.
    struct CountedAfter final : ForwardingEntriesView {
        using ForwardingEntriesView::ForwardingEntriesView;
        // Switches the counter to files already finished, so the same seven files report 0 to 6
        // instead of 1 to 7.
        bool CountedAfterWriting() const override { return true; }
    } after(s.parser);
    test::MemoryOutputFolder afterOut;
    Counters afterCounters;
    EXPECT_EQ(SaveFolder(after, kNoEntryKey, afterOut, u"/out", u"ROOT/", &afterCounters).size(), 7u);
    EXPECT_EQ(afterCounters.before, (std::vector<std::int64_t>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(afterOut.files.size(), out.files.size());
    // Its file-by-file walk still counts every file in the end.
    test::MemoryOutputFolder afterByFile;
    Counters afterByFileCounters;
    EXPECT_EQ(SaveFolderFileByFile(after, kNoEntryKey, afterByFile, u"/out", u"ROOT/", afterByFileCounters), 7);
    std::map<std::u16string, std::u16string> written;
    // The source keeps the raw stored names and tells the files apart, which lets each written
    // path be looked up by where it came from.
    for (const auto& f : files) written[f.source] = f.written;
    EXPECT_EQ(written[u"ROOT/coll/dup.txt"], u"/out/coll/dup.txt");
    EXPECT_EQ(written[u"ROOT/coll/DUP.TXT"], u"/out/coll/DUP (1).TXT");
    EXPECT_EQ(written[u"ROOT/CON"], u"/out/CON_");
    EXPECT_EQ(written[u"ROOT/evil\\..\\..\\x.txt"], u"/out/evil_.._.._x.txt");
    EXPECT_EQ(written[u"ROOT/coll/../deep.txt"], u"/out/coll/_/deep.txt");
    EXPECT_EQ(written[u"ROOT/$BadClus"], u"");
    for (const auto& f : files)
        EXPECT_EQ(f.outcome, f.source == u"ROOT/$BadClus" ? SavedFile::Outcome::Skipped : SavedFile::Outcome::Ok)
            << std::string(f.source.begin(), f.source.end());
    // The byte comes from record 18, which shows that the renamed file received its own content
    // and not that of its namesake.
    EXPECT_EQ(out.files[u"/out/coll/DUP (1).TXT"].bytes, std::vector<std::uint8_t>{'n'});
    // File by file, keeping nothing: the same files, names and outcomes, in the same order.
    struct Collected final : SaveProgress {
        // The file-by-file save returns just a count, so its results have to be gathered from the
        // callback to be compared with the list.
        std::vector<SavedFile> after;
        void BeforeFile(std::int64_t, const SavedFile&) override {}
        void AfterFile(const SavedFile& file) override { after.push_back(file); }
    } collected;
    test::MemoryOutputFolder byFile;
    EXPECT_EQ(SaveFolderFileByFile(s.parser, kNoEntryKey, byFile, u"/out", u"ROOT/", collected), 7);
    ASSERT_EQ(collected.after.size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(collected.after[i].source, files[i].source);
        EXPECT_EQ(collected.after[i].written, files[i].written);
        EXPECT_EQ(collected.after[i].outcome, files[i].outcome);
    }
    // Saving one sub-folder: its own files land directly in the output folder.
    test::MemoryOutputFolder again;
    // Record 16 is "coll" itself. Its name is left out of the written paths, and the three files
    // include deep.txt from the nested folder.
    const auto sub = SaveFolder(s.parser, 16, again, u"/o2", u"ROOT/coll/");
    ASSERT_EQ(sub.size(), 3u);
    EXPECT_EQ(sub[0].written, u"/o2/dup.txt");
    // One file, as a double-click saves it.
    test::MemoryOutputFolder one;
    const SavedFile single = SaveFile(s.parser, 19, one, u"/o3", u"ROOT/CON");
    EXPECT_EQ(single.written, u"/o3/CON_");
    EXPECT_EQ(single.bytes, 1u);
}

TEST(SaveWalk, IncompleteFilesAreReportedWithTheFirstPaths) {
    // The defaults describe a file with nothing missing and not overwritten, so each call below
    // spells out the reason it counts as incomplete.
    auto file = [](std::u16string source, SavedFile::Outcome outcome, std::uint64_t zeros, std::uint64_t missing = 0,
                   bool overwritten = false) {
        SavedFile f;
        f.source = std::move(source);
        f.outcome = outcome;
        f.zeroBytes = zeros;
        f.missingBytes = missing;
        f.overwritten = overwritten;
        return f;
    };
    using O = SavedFile::Outcome;
    auto report = [](const std::vector<SavedFile>& files, std::size_t reportedPaths, char16_t separator,
                     std::u16string_view lead = u"") {
        // The limit caps the paths listed, not the files counted: three failures with a limit of 2
        // still report 3, followed by two paths and "...".
        IncompleteFiles kept(reportedPaths);
        for (const SavedFile& f : files) kept.Add(f);
        return kept.Text(separator, lead);
    };
    // A skipped file is not an incomplete one, and with nothing to report the text is empty.
    EXPECT_EQ(report({file(u"a", O::Ok, 0), file(u"b", O::Skipped, 0)}, 5, u'\\'), u"");
    const std::u16string head =
        u"file(s) could not be saved completely (not written, shorter than their recorded size, overwritten, or parts "
        u"that could not be read were written as zeros):";
    // An Ok outcome with 7 bytes written as zeros counts beside the failed file. The "/" in the
    // sources is replaced by the separator asked for.
    EXPECT_EQ(report({file(u"d/a", O::Failed, 0), file(u"b", O::Ok, 0), file(u"d/e/c", O::Ok, 7)}, 5, u'\\'),
              u"2 " + head + u"\nd\\a\nd\\e\\c");
    std::vector<SavedFile> many;
    for (const char16_t* name : {u"1", u"2", u"3"}) many.push_back(file(name, O::Failed, 0));
    EXPECT_EQ(report(many, 2, u'/'), u"3 " + head + u"\n1\n2\n...");
    // Short and overwritten files are not whole either; an overwritten one says so.
    EXPECT_EQ(report({file(u"s", O::Ok, 0, 10), file(u"_.TXT", O::Ok, 0, 3000, true)}, 5, u'/', u"Saving process done, but "),
              u"Saving process done, but 2 " + head + u"\ns\n_.TXT  (overwritten by another file: written empty)");
}

}  // namespace
}  // namespace vanterra
