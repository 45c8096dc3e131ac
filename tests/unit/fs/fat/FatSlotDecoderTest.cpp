/*
 * Feeds hand-made directory slots to the FAT slot decoder and checks the kind it answers and the
 * entry it fills. The image builder's helpers make whole runs of long-name slots with their short
 * slot, and the local helpers cut, join or thin these runs into damaged shapes. Each list goes in
 * order through one fresh decoder, so what the long-name slots left behind is still there when the
 * short slot comes. Only the answer to the last slot is kept, which is why a list must end with
 * the slot under test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/Utf16.h"
#include "engine/fs/fat/FatSlotDecoder.h"
#include "tests/unit/fs/fat/FatImageBuilder.h"

namespace vanterra {
namespace {

using test::AllDeleted;
using test::Deleted;
using test::FatSlot;
using test::Named;
using test::ShortSlot;

std::vector<FatSlot> Join(std::initializer_list<std::vector<FatSlot>> parts) {
    std::vector<FatSlot> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Takes its own copy, so the caller's run stays whole. A long name is stored last piece first, so
// this drops the slot that opens the run. The list must not be empty.
std::vector<FatSlot> WithoutFirst(std::vector<FatSlot> slots) {
    slots.erase(slots.begin());
    return slots;
}

// Adds whole pieces until the length is reached, then cuts: ten characters to 144 grow to 150
// first. An empty piece would never end the loop unless the length is 0.
std::u16string Repeat(std::u16string_view piece, std::size_t length) {
    std::u16string s;
    while (s.size() < length) s += piece;
    s.resize(length);
    return s;
}

struct Fed {
    FatSlotKind kind;
    FatEntry entry;
};

Fed Feed(const std::vector<FatSlot>& slots) {
    FatSlotDecoder decoder(Cp437Table());
    // The kind set here is what an empty list would give back.
    Fed fed{FatSlotKind::EndMark, {}};
    for (const FatSlot& s : slots) fed.kind = decoder.Feed(ByteView(s.data(), s.size()), fed.entry);
    return fed;
}

TEST(FatSlotDecoder, NamesEachEntryFromItsOwnSlots) {
    const FatSlot file = ShortSlot("LONGNA~1TXT", 0x20, 5, 100);
    const FatSlot other = ShortSlot("OTHER~1 TXT", 0x20, 6, 100);
    // A long-name slot holds 13 characters, so 144 need 12 slots, 255 need 20 (19 full ones hold
    // 247) and 261 need 21, one more than a FAT name may have.
    const std::u16string name144 = Repeat(u"Long name ", 144);
    const std::u16string name255 = Repeat(u"abcdefghij", 255);
    const std::u16string name261 = Repeat(u"0123456789", 261);
    // Where the long name must be refused, the expected name is the short one, LONGNA~1.TXT. Runs
    // made for the other short slot carry a checksum that does not match this file's.
    const struct {
        const char* what;
        std::vector<FatSlot> slots;
        std::u16string name;
        bool deleted;
    } cases[] = {
        {"a long name of 144 characters", Named(name144, file), name144, false},
        {"20 slots: 255 characters", Named(name255, file), name255, false},
        {"21 slots are no name of FAT's", Named(name261, file), u"LONGNA~1.TXT", false},
        {"a stale long name before a live short name", Join({Named(u"stale name.txt", other), {file}}), u"LONGNA~1.TXT",
         false},
        {"a deleted name, long and short", AllDeleted(Named(u"gone with the wind.dat", file)),
         u"gone with the wind.dat", true},
        {"deleted long-name slots before a live short name", Join({AllDeleted(Named(u"old.txt", file)), {file}}),
         u"LONGNA~1.TXT", false},
        {"a live run whose checksum is another's", Join({{Named(u"first.txt", other)[0]}, {file}}), u"LONGNA~1.TXT",
         false},
        {"a new name's last piece ends the run before it",
         Join({{Named(u"abandoned name of two slots", other)[0]}, Named(u"kept.txt", file)}), u"kept.txt", false},
        {"a live name without its last piece", WithoutFirst(Named(name144, file)), u"LONGNA~1.TXT", false},
        {"a live name with a piece missing inside",
         Join({{Named(u"three pieces of a long name.txt", file)[0]}, {Named(u"three pieces of a long name.txt", file)[2]},
               {file}}),
         u"LONGNA~1.TXT", false},
        {"a deleted short-only name loses its first character", {Deleted(ShortSlot("GONE    BIN", 0x20, 7, 9))},
         u"_ONE.BIN", true},
        {"first byte 0x05 stands for 0xE5", {ShortSlot("\x05" "ABC    TXT", 0x20, 7, 9)}, u"\u03C3ABC.TXT", false},
        {"case bits 0x18: lower base and extension", {ShortSlot("LOWER   TXT", 0x20, 7, 9, 0x18)}, u"lower.txt",
         false},
        {"case bit 0x08: lower base", {ShortSlot("LOWER   TXT", 0x20, 7, 9, 0x08)}, u"lower.TXT", false},
        {"case bit 0x10: lower extension", {ShortSlot("LOWER   TXT", 0x20, 7, 9, 0x10)}, u"LOWER.txt", false},
        {"OEM bytes through CP437", {ShortSlot("\x81" "BER    TXT", 0x20, 7, 9)}, u"\u00FC" u"BER.TXT", false},
        {"a folder keeps its eleven characters", {ShortSlot("DOCS", 0x10, 8, 0)}, u"DOCS       ", false},
        {"a folder with case bits", {ShortSlot("DOCS", 0x10, 8, 0, 0x08)}, u"docs       ", false},
        {"a hidden system folder with a long name", Named(u"System Volume Information", ShortSlot("SYSTEM~1", 0x16, 9, 0)),
         u"System Volume Information", false},
    };
    for (const auto& c : cases) {
        const Fed fed = Feed(c.slots);
        EXPECT_EQ(fed.kind, FatSlotKind::Entry) << c.what;
        // Both sides are turned into UTF-8 so that a failure prints readable names.
        EXPECT_EQ(Utf16ToUtf8(fed.entry.name), Utf16ToUtf8(c.name)) << c.what;
        EXPECT_EQ(fed.entry.deleted != 0, c.deleted) << c.what;
    }
}

TEST(FatSlotDecoder, ReadsTheFieldsAndTellsTheOtherKinds) {
    const FatSlot slot = ShortSlot("A       B", 0x21, 0x12345, 4000);
    const Fed fed = Feed({slot});
    EXPECT_EQ(fed.entry.attributes, 0x21);
    // The cluster number passes 16 bits, so the entry must join two fields: 1 from the high half
    // and 0x2345 from the low half.
    EXPECT_EQ(fed.entry.FirstCluster(), 0x12345u);
    EXPECT_EQ(fed.entry.size, 4000u);
    EXPECT_EQ(fed.entry.writeDate, test::kDosDate);
    EXPECT_EQ(fed.entry.createTime, test::kDosTime);
    EXPECT_EQ(Utf16ToUtf8(fed.entry.name), "A.B");

    EXPECT_EQ(Feed({ShortSlot("FIXT", 0x08, 0, 0)}).kind, FatSlotKind::Label);
    EXPECT_EQ(Feed({test::Dot(5)}).kind, FatSlotKind::Dot);
    EXPECT_EQ(Feed({test::DotDot(0)}).kind, FatSlotKind::Dot);
    // A slot of zeros begins with byte 0, the mark that ends a FAT directory.
    EXPECT_EQ(Feed({FatSlot{}}).kind, FatSlotKind::EndMark);
    EXPECT_EQ(Feed({Named(u"piece", slot)[0]}).kind, FatSlotKind::LongName);
    // A label between a long name and its short slot parts them.
    EXPECT_EQ(Utf16ToUtf8(Feed(Join({{Named(u"far.txt", slot)[0]}, {ShortSlot("FIXT", 0x08, 0, 0)}, {slot}})).entry.name),
              "A.B");
}

TEST(FatSlotDecoder, FolderTestIsOneRule) {
    // Each value here has bit 0x10 set and bit 0x08 clear; read-only, hidden, system and archive
    // bits make no difference. Below, 0x18 has both bits and is refused as a folder.
    for (const std::uint8_t a : {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x30, 0x31, 0x36})
        EXPECT_TRUE(FatEntry::IsFolderAttribute(a)) << int(a);
    for (const std::uint8_t a : {0x00, 0x01, 0x0F, 0x18, 0x20, 0x21, 0x23, 0x27})
        EXPECT_FALSE(FatEntry::IsFolderAttribute(a)) << int(a);
}

TEST(FatSlotDecoder, TidiesShortNames) {
    const struct {
        // Eleven characters, eight of base and three of extension. Padding at the end of each part
        // goes, a space inside the base stays, and an empty extension brings no dot.
        const char16_t* raw;
        const char16_t* tidy;
    } cases[] = {
        {u"README  TXT", u"README.TXT"}, {u"MY FILE TXT", u"MY FILE.TXT"}, {u"FOO        ", u"FOO"},
        {u"A       B  ", u"A.B"},        {u"NOEXT      ", u"NOEXT"},       {u"_ONE    BIN", u"_ONE.BIN"},
    };
    for (const auto& c : cases) EXPECT_EQ(Utf16ToUtf8(TidyShortName(c.raw)), Utf16ToUtf8(c.tidy)) << Utf16ToUtf8(c.raw);
}

}  // namespace
}  // namespace vanterra
