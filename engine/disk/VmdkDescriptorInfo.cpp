/*
 * Parses the text descriptor of a VMDK into its extents and a few named values.
 * ParseVmdkDescriptor goes through the text line by line, and two heading comments switch the
 * extent section on and off. Inside that section a line is first tried as an extent, and one that
 * fails is still tried as a `key=value` pair. Lines that fit neither are passed over, so a
 * malformed descriptor gives a partly filled result and no error.
 */
#include "engine/disk/VmdkDescriptorInfo.h"

#include <cstdint>
#include <limits>

#include "engine/base/NumberText.h"
#include "engine/base/Utf16.h"

namespace vanterra {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// The text inside the quotation marks when the value starts with one (to the end of the line
// when the closing mark is missing), else the value itself.
std::string_view Unquote(std::string_view value) {
    if (value.empty() || value.front() != '"') return value;
    value.remove_prefix(1);
    const std::size_t close = value.find('"');
    return close == std::string_view::npos ? value : value.substr(0, close);
}

// `RW 4194304 SPARSE "name.vmdk" 0`: access mode, sector count, type, quoted file name and an
// optional offset. False when the second word is not a sector count, or when the count would
// take the disk past `room` sectors.
bool ParseExtentLine(std::string_view line, std::uint64_t room, VmdkExtentEntry& entry) {
    // Splitting at the quotation mark first keeps a file name with blanks in one piece. Without a
    // mark, `quote` is npos and the substr takes the whole line.
    const std::size_t quote = line.find('"');
    std::string_view words = line.substr(0, quote);
    std::string_view fields[3];
    std::size_t count = 0;
    // Collects up to three words: `RW 4194304 SPARSE ` gives the access mode, the count and the
    // type. Two are enough, and the type then stays empty.
    while (count < 3) {
        words = Trim(words);
        if (words.empty()) break;
        std::size_t end = 0;
        while (end < words.size() && !IsBlank(words[end])) ++end;
        fields[count++] = words.substr(0, end);
        words.remove_prefix(end);
    }
    if (count < 2) return false;

    std::int64_t sectors = 0;
    const std::u16string countText = Latin1ToUtf16(fields[1]);
    if (!TryParseLeadingInteger(countText, sectors) || sectors < 0 || static_cast<std::uint64_t>(sectors) > room)
        return false;

    entry.m_nSectors = static_cast<std::uint64_t>(sectors);
    entry.m_strType = count > 2 ? Utf8ToUtf16(fields[2]) : std::u16string();
    entry.m_strFileName.clear();
    if (quote != std::string_view::npos) entry.m_strFileName = Utf8ToUtf16(Unquote(line.substr(quote)));
    return true;
}

// The first occurrence of a key wins, even with an empty value, which is why a flag is kept and
// the slot is not tested for being empty.
void TakeFirst(std::u16string& slot, bool& taken, std::string_view value) {
    if (taken) return;
    slot = Utf8ToUtf16(value);
    taken = true;
}

}  // namespace

bool IsReadableExtentType(std::u16string_view type) {
    return EqualsIgnoreAsciiCase(type, u"SPARSE") || EqualsIgnoreAsciiCase(type, u"FLAT");
}

VmdkDescriptorInfo ParseVmdkDescriptor(std::string_view text) {
    VmdkDescriptorInfo info;
    // Text after the first zero byte is not parsed, so padding behind the descriptor cannot add
    // lines.
    const std::size_t nul = text.find('\0');
    if (nul != std::string_view::npos) text = text.substr(0, nul);

    bool haveVersion = false, haveCid = false, haveParentCid = false, haveCreateType = false;
    bool haveCylinders = false, haveHeads = false, haveSectors = false;
    bool inExtents = false;
    std::uint64_t total = 0;

    while (!text.empty()) {
        const std::size_t eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        // A last line without a line feed consumes the rest; npos + 1 would wrap to 0, remove
        // nothing and loop forever.
        text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        // Both headings start with `#` themselves, so they have to be recognised before comment
        // lines are skipped below.
        if (line.find("# Extent description") != std::string_view::npos) {
            inExtents = true;
            continue;
        }
        if (line.find("# The Disk Data Base") != std::string_view::npos) {
            inExtents = false;
            continue;
        }
        const std::string_view trimmed = Trim(line);
        if (trimmed.empty() || trimmed.front() == '#') continue;

        if (inExtents) {
            VmdkExtentEntry entry;
            // Passing the remaining room keeps `total` within kMaxDescriptorSectors, so this
            // subtraction cannot wrap. If the limit were 100 with 70 taken, a line of 40 sectors
            // would be refused and one of 30 accepted.
            if (ParseExtentLine(trimmed, kMaxDescriptorSectors - total, entry)) {
                total += entry.m_nSectors;
                info.m_extents.push_back(std::move(entry));
                continue;
            }
        }

        // Only the first equals sign splits the line, so a value may contain more of them.
        // `createType = "a=b"` gives the key `createType` and the value `a=b`.
        const std::size_t equals = trimmed.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view key = Trim(trimmed.substr(0, equals));
        const std::string_view value = Unquote(Trim(trimmed.substr(equals + 1)));
        // Keys must match exactly, case included; other keys are ignored.
        if (key == "version") TakeFirst(info.m_strVersion, haveVersion, value);
        else if (key == "CID") TakeFirst(info.m_strCID, haveCid, value);
        else if (key == "parentCID") TakeFirst(info.m_strParentCID, haveParentCid, value);
        else if (key == "createType") TakeFirst(info.m_strCreateType, haveCreateType, value);
        else if (key == "ddb.geometry.cylinders") TakeFirst(info.m_strCylinders, haveCylinders, value);
        else if (key == "ddb.geometry.heads") TakeFirst(info.m_strHeads, haveHeads, value);
        else if (key == "ddb.geometry.sectors") TakeFirst(info.m_strSectors, haveSectors, value);
    }
    return info;
}

}  // namespace vanterra
