/*
 * Turns entry values into the texts of a file list: dates, sizes and attribute letters. File times
 * pass through the given LocalTime and then DateText, and a time that can't be converted still
 * yields a date text. The three dates of an entry are made together so that equal times are
 * converted once.
 */
#include "engine/fs/RowTexts.h"

#include "engine/base/NumberText.h"

namespace vanterra {

std::u16string DateText(const CivilTime& local) {
    const bool pm = local.hour >= 12;
    // The 12-hour clock has no hour 0: 0 becomes 12 AM, 12 stays 12 PM and 13 becomes 1 PM.
    int hour = local.hour % 12;
    if (hour == 0) hour = 12;
    // Each row of a file list shows dates, so the fixed layout "%02d/%02d/%d  %02d:%02d AM" is
    // put together directly.
    std::u16string text;
    text.reserve(20);
    AppendZeroPadded(text, local.month, 2);
    text.push_back(u'/');
    AppendZeroPadded(text, local.day, 2);
    text.push_back(u'/');
    AppendZeroPadded(text, local.year, 0);
    text.append(u"  ");
    AppendZeroPadded(text, hour, 2);
    text.push_back(u':');
    AppendZeroPadded(text, local.minute, 2);
    text.append(pm ? u" PM" : u" AM");
    return text;
}

std::u16string FileTimeDateText(FileTime utc, const LocalTime& localTime) {
    CivilTime local;
    if (utc > 0x7FFF'FFFF'FFFF'FFFFull || !localTime.ToLocal(utc, local)) {
        // Clearing before the second attempt, and again if it fails, keeps anything a failed
        // conversion wrote out of the text.
        local = CivilTime{};
        if (!localTime.ToLocal(0, local)) local = CivilTime{};
    }
    return DateText(local);
}

void FileTimeDateTexts(FileTime creation, FileTime access, FileTime modification, const LocalTime& localTime,
                       EntryColumnTexts& texts) {
    // Beyond the range the texts show as time 0, so times there share no second with others.
    const auto sameSecond = [](FileTime a, FileTime b) {
        // The text stops at minutes, so times within one second read alike and can share it.
        return a / kTicksPerSecond == b / kTicksPerSecond && a <= 0x7FFF'FFFF'FFFF'FFFFull && b <= 0x7FFF'FFFF'FFFF'FFFFull;
    };
    texts.creationTime = FileTimeDateText(creation, localTime);
    texts.accessTime = sameSecond(access, creation) ? texts.creationTime : FileTimeDateText(access, localTime);
    texts.modificationTime = sameSecond(modification, creation) ? texts.creationTime
                             : sameSecond(modification, access) ? texts.accessTime
                                                                : FileTimeDateText(modification, localTime);
}

std::u16string SizeText(std::int64_t bytes) {
    const double size = static_cast<double>(bytes);
    // The unit is chosen before rounding: 1536 gives "1.50 KB", but 1048575 is still below one MB
    // and gives "1024.00 KB". Negative values fall through to bytes.
    if (size / 1073741824.0 >= 1) return FormatText(u"%.2f GB", {size / 1073741824.0});
    if (size / 1048576.0 >= 1) return FormatText(u"%.2f MB", {size / 1048576.0});
    if (size / 1024.0 >= 1) return FormatText(u"%.2f KB", {size / 1024.0});
    return FormatText(u"%lld Bytes", {bytes});
}

// Integer division drops the remainder, so 1023 bytes show as "0 kb".
std::u16string KbSizeText(std::int64_t bytes) { return FormatText(u"%ld kb", {bytes / 1024}); }

std::u16string JoinAttributeLetters(std::uint32_t bits,
                                    std::initializer_list<std::pair<std::uint32_t, std::u16string_view>> codes) {
    std::u16string letters;
    // Letters follow the order of `codes`, and a mask of several bits matches when at least one is
    // set.
    for (const auto& [bit, code] : codes)
        if ((bits & bit) != 0) letters.append(code);
    return letters;
}

}  // namespace vanterra
