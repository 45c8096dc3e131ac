// The recovery-mode page's choice of modes by file-system name.

#include "engine/fs/ScanModeChoice.h"

#include <gtest/gtest.h>

#include "engine/base/Utf16.h"

namespace vanterra {
namespace {

// Case and leading blanks do not matter, and an unknown, empty or too short name gets all modes.
// exFat shares the modes of the FAT names but not their formatted choice, which the name fat64
// does have.
TEST(ScanModeChoiceTest, ModesOfferedByNamePrefix) {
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
        // Quoted so that the empty and all-blank names can be told apart in a failure message.
        SCOPED_TRACE(testing::Message() << "'" << Utf16ToUtf8(c.name) << "'");
        EXPECT_EQ(ModesOffered(c.name), c.modes);
        EXPECT_EQ(OffersFormattedChoice(c.name, ScanMode::Advanced), c.formattedChoice);
        // The formatted choice belongs to Advanced mode alone, whatever the name.
        EXPECT_FALSE(OffersFormattedChoice(c.name, ScanMode::Standard));
        EXPECT_FALSE(OffersFormattedChoice(c.name, ScanMode::Deep));
    }
}

}  // namespace
}  // namespace vanterra
