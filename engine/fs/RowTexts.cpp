#include "engine/fs/RowTexts.h"

#include "engine/base/NumberText.h"

namespace vanterra {

std::u16string DateText(const CivilTime& local) {
    const bool pm = local.hour >= 12;
    int hour = local.hour % 12;
    if (hour == 0) hour = 12;
    return FormatText(pm ? u"%02d/%02d/%d  %02d:%02d PM" : u"%02d/%02d/%d  %02d:%02d AM",
                      {local.month, local.day, local.year, hour, local.minute});
}

std::u16string FileTimeDateText(FileTime utc, const LocalTime& localTime) {
    CivilTime local;
    if (utc > 0x7FFF'FFFF'FFFF'FFFFull || !localTime.ToLocal(utc, local)) {
        local = CivilTime{};
        if (!localTime.ToLocal(0, local)) local = CivilTime{};
    }
    return DateText(local);
}

std::u16string SizeText(std::int64_t bytes) {
    const double size = static_cast<double>(bytes);
    if (size / 1073741824.0 >= 1) return FormatText(u"%.2f GB", {size / 1073741824.0});
    if (size / 1048576.0 >= 1) return FormatText(u"%.2f MB", {size / 1048576.0});
    if (size / 1024.0 >= 1) return FormatText(u"%.2f KB", {size / 1024.0});
    return FormatText(u"%lld Bytes", {bytes});
}

std::u16string JoinAttributeLetters(std::uint32_t bits,
                                    std::initializer_list<std::pair<std::uint32_t, std::u16string_view>> codes) {
    std::u16string letters;
    for (const auto& [bit, code] : codes)
        if ((bits & bit) != 0) letters.append(code);
    return letters;
}

}  // namespace vanterra
