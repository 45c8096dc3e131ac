#pragma once
// The texts every parser shows in the file list: a date, a size and attribute letters.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "engine/base/FileTime.h"
#include "engine/base/LocalTime.h"
#include "engine/fs/EntryColumnTexts.h"

namespace vanterra {

// "MM/DD/YYYY  hh:mm AM" in 12-hour form: 00:mm is 12:mm AM, 12:mm is 12:mm PM.
std::u16string DateText(const CivilTime& local);

// A UTC file time shown in local time. A value the conversion cannot take (above the
// platform's range, or one the rules reject) shows as time 0 does.
std::u16string FileTimeDateText(FileTime utc, const LocalTime& localTime);

// The three date texts of a row. A date text shows no part of a second, and the times of one
// file often fall in the same second, so each second is converted once.
void FileTimeDateTexts(FileTime creation, FileTime access, FileTime modification, const LocalTime& localTime,
                       EntryColumnTexts& texts);

// Binary units with two decimals above 1023 bytes: "1023 Bytes", "1.00 KB", "1024.00 KB".
std::u16string SizeText(std::int64_t bytes);

// The save's size text of the FAT family, ext and HFS+: whole kilobytes, "%ld kb" of bytes / 1024.
std::u16string KbSizeText(std::int64_t bytes);

// The codes of the set bits, in table order, with no separator.
std::u16string JoinAttributeLetters(std::uint32_t bits,
                                    std::initializer_list<std::pair<std::uint32_t, std::u16string_view>> codes);

}  // namespace vanterra
