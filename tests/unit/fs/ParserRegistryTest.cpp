// The one table of file systems: which names make a parser, and the recovery-mode page's
// choice of modes by file-system name.

#include "engine/fs/ParserRegistry.h"

#include <gtest/gtest.h>

#include "engine/base/Utf16.h"

namespace vanterra {
namespace {

TEST(ParserRegistryTest, ModesOfferedByNamePrefix) {
    constexpr OfferedModes kAll{true, true, true};
    constexpr OfferedModes kStandardAdvanced{true, true, false};
    constexpr OfferedModes kStandardOnly{true, false, false};
    constexpr OfferedModes kStandardDeep{true, false, true};
    struct Case {
        std::u16string_view name;
        OfferedModes modes;
        bool formattedChoice;  // in Advanced mode
    } cases[] = {
        {u"fat32", kStandardAdvanced, true},
        {u"FAT16", kStandardAdvanced, true},
        {u"fat64", kStandardAdvanced, true},
        {u"exFat", kStandardAdvanced, false},
        {u"extX", kStandardOnly, false},
        {u"HFS+", kStandardDeep, false},
        {u"ntfs", kAll, false},
        {u"CUSTOM ", kAll, false},
        {u"  fat32", kStandardAdvanced, true},
        {u"Unknown", kAll, false},
        {u"Basic data partition", kAll, false},
        {u"", kAll, false},
        {u"   ", kAll, false},
        {u"fa", kAll, false},
        {u"RAW", kAll, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "'" << Utf16ToUtf8(c.name) << "'");
        EXPECT_EQ(ModesOffered(c.name), c.modes);
        EXPECT_EQ(OffersFormattedChoice(c.name, ScanMode::Advanced), c.formattedChoice);
        EXPECT_FALSE(OffersFormattedChoice(c.name, ScanMode::Standard));
        EXPECT_FALSE(OffersFormattedChoice(c.name, ScanMode::Deep));
    }
}

TEST(ParserRegistryTest, NamesChooseTheirRowWholeAndCaseFolded) {
    struct Case {
        std::u16string_view name;
        std::u16string_view row;  // the row's first name; empty for none
        bool parser;              // a parser is made today
    } cases[] = {
        {u"ntfs", u"ntfs", true},     {u"NTFS", u"ntfs", true},   {u"fat32", u"fat32", true},
        {u"FAT", u"fat16", true},     {u"fat16", u"fat16", true}, {u"EXTX", u"extX", true},
        {u"exfat", u"fat64", true},  {u"hfs+", u"HFS+", true},  {u"FAT12", u"", false},
        {u"ntfs ", u"", false},       {u" ntfs", u"", false},     {u"", u"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "'" << Utf16ToUtf8(c.name) << "'");
        const ParserRow* row = FindParserRow(c.name);
        EXPECT_EQ(row ? row->names.front() : std::u16string_view(), c.row);
        EXPECT_EQ(MakeParser(c.name) != nullptr, c.parser);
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
