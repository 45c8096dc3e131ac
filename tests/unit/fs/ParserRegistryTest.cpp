// The one table of file systems: which names make a parser, the recovery-mode page's choice of
// modes by file-system name, and its agreement with the disk layer's recognition rows. The
// rules are read from the rows, so a new row is tested without a new case.

#include "engine/fs/ParserRegistry.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/base/Utf16.h"
#include "engine/disk/FileSystemRecognition.h"
#include "engine/disk/VolumeChoice.h"

namespace vanterra {
namespace {

std::u16string Cased(std::u16string_view name, bool upper) {
    std::u16string cased(name);
    for (char16_t& c : cased) {
        if (upper && c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
        if (!upper && c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    }
    return cased;
}

// The first row whose mode prefix the name's prefix is.
const ParserRow* FirstRowByPrefix(std::u16string_view name) {
    for (const ParserRow& row : ParserRows())
        if (EqualsIgnoreAsciiCase(FileSystemPrefix(name), row.modePrefix)) return &row;
    return nullptr;
}

TEST(ParserRegistryTest, EveryNameChoosesItsOwnRowWholeWithCaseIgnored) {
    for (const ParserRow& row : ParserRows()) {
        ASSERT_FALSE(row.names.empty());
        for (const std::u16string_view name : row.names) {
            SCOPED_TRACE(Utf16ToUtf8(name));
            // No name is held by an earlier row too, where it would never reach this one.
            for (const std::u16string& spelling : {std::u16string(name), Cased(name, true), Cased(name, false)}) {
                EXPECT_EQ(FindParserRow(spelling), &row);
                EXPECT_EQ(MakeParser(spelling) != nullptr, row.make != nullptr);
            }
            // Whole names only: blanks around a name, or a part of it, do not choose its row.
            EXPECT_EQ(FindParserRow(std::u16string(name) + u" "), nullptr);
            EXPECT_EQ(FindParserRow(u" " + std::u16string(name)), nullptr);
            EXPECT_NE(FindParserRow(name.substr(0, name.size() - 1)), &row);
        }
    }
    EXPECT_EQ(FindParserRow(u""), nullptr);
    EXPECT_EQ(MakeParser(u""), nullptr);
}

TEST(ParserRegistryTest, ARowInFrontIsTriedFirstAndGoesWithItsScope) {
    const std::u16string_view name = ParserRows().front().names.front();
    const OfferedModes before = ModesOffered(name);
    {
        const ScopedParserRow shadow(ParserRow{{name}, ParserRows().front().modePrefix, {true, false, false}, false, nullptr});
        EXPECT_EQ(FindParserRow(name), &ParserRows().front());
        EXPECT_EQ(MakeParser(name), nullptr);
        EXPECT_EQ(ModesOffered(name), (OfferedModes{true, false, false}));
    }
    EXPECT_NE(MakeParser(name), nullptr);
    EXPECT_EQ(ModesOffered(name), before);
}

TEST(ParserRegistryTest, TheNamesPrefixPicksTheModesOfTheFirstRowWithIt) {
    struct Prefix {
        std::u16string_view name, prefix;
    } prefixes[] = {
        {u"fat32", u"fat"}, {u"  fat32", u"fat"}, {u"\t\r\nntfs", u"ntf"}, {u"fa", u"fa"}, {u"   ", u""}, {u"", u""},
    };
    for (const Prefix& p : prefixes) EXPECT_EQ(FileSystemPrefix(p.name), p.prefix) << Utf16ToUtf8(p.name);

    std::vector<std::u16string> names{u"", u"   ", u"Unknown", u"Basic data partition", u"RAW", u"fa"};
    for (const ParserRow& row : ParserRows()) {
        for (const std::u16string_view name : row.names) {
            names.emplace_back(name);
            names.push_back(u"  " + Cased(name, true));
        }
        // Any name with the prefix, a custom volume's text included.
        names.push_back(std::u16string(row.modePrefix) + u"CUSTOM ");
    }
    for (const std::u16string& name : names) {
        SCOPED_TRACE("'" + Utf16ToUtf8(name) + "'");
        const ParserRow* row = FirstRowByPrefix(name);
        // A name no row's prefix starts is offered every mode.
        EXPECT_EQ(ModesOffered(name), row ? row->modes : OfferedModes());
        EXPECT_EQ(OffersFormattedChoice(name, ScanMode::Advanced), row != nullptr && row->asksDriveFormatted);
        EXPECT_FALSE(OffersFormattedChoice(name, ScanMode::Standard));
        EXPECT_FALSE(OffersFormattedChoice(name, ScanMode::Deep));
    }
}

TEST(ParserRegistryTest, EveryNameTheDiskLayerGivesFindsItsRegistryRow) {
    for (const RecognitionRow& recognised : RecognitionRows()) {
        SCOPED_TRACE(Utf16ToUtf8(recognised.name));
        // A file system listed but not read stays without a parser (the scan page refuses it).
        EXPECT_EQ(MakeParser(recognised.name) != nullptr, recognised.parsed);
        if (recognised.treatAsItem.empty()) continue;
        // A custom volume treated as the file system reads as a found one: same parser, same modes.
        EXPECT_EQ(TreatFileSystemAs(recognised.treatAsItem), std::u16string(recognised.treatAsName));
        EXPECT_EQ(FindParserRow(recognised.treatAsName), FindParserRow(recognised.name));
        EXPECT_EQ(ModesOffered(recognised.treatAsName), ModesOffered(recognised.name));
    }
    for (const std::u16string_view item : TreatFileSystemAsItems()) {
        SCOPED_TRACE(Utf16ToUtf8(item));
        const std::optional<std::u16string> name = TreatFileSystemAs(item);
        ASSERT_TRUE(name.has_value());
        // "RAW" goes to raw recovery, every other item to a parser.
        EXPECT_EQ(MakeParser(*name) != nullptr, *name != kRawFileSystemName);
    }
    // The volume-list page refuses an unknown volume before any parser is looked for.
    EXPECT_EQ(FindParserRow(kUnknownFileSystemName), nullptr);

    // And every parser is reached from some volume the disk layer names.
    for (const ParserRow& row : ParserRows()) {
        if (!row.make) continue;
        SCOPED_TRACE(Utf16ToUtf8(row.names.front()));
        bool reached = false;
        for (const RecognitionRow& recognised : RecognitionRows()) reached |= FindParserRow(recognised.name) == &row;
        EXPECT_TRUE(reached);
    }
}

TEST(ParserRegistryTest, EveryParserFillsEveryTrait) {
    for (const ParserRow& row : ParserRows()) {
        if (!row.make) continue;
        SCOPED_TRACE(Utf16ToUtf8(row.names.front()));
        const std::unique_ptr<VolumeParser> parser = row.make();
        const ParserTraits& traits = parser->Traits();
        // The advanced row is null where the advanced-options page does not serve the file
        // system; no field is ever left out.
        ASSERT_TRUE(traits.Complete());
        // Advanced mode rebuilds from what the page offers, so a row that offers it needs one.
        if (row.modes.advanced) {
            EXPECT_NE(*traits.advanced, nullptr);
        }
        for (const ScanMode mode : {ScanMode::Standard, ScanMode::Advanced, ScanMode::Deep}) {
            const ModeRun run = traits.RunFor(mode);
            // A mode the recovery-mode page offers has something to run, and only Advanced rebuilds.
            if (row.modes.Offers(mode)) {
                EXPECT_NE(run, ModeRun::None);
            }
            if (run == ModeRun::Rebuild) {
                EXPECT_EQ(mode, ScanMode::Advanced);
            }
        }
    }
}

}  // namespace
}  // namespace vanterra
