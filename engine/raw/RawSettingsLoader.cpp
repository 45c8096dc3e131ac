/*
 * Reads a settings file from any byte source and hands its records to the engine once they have
 * passed the checks. ReadSettingsFile takes the record count from the last record, then decodes
 * and checks records from the start. LoadSettingsInto adds types only after that, so a refused
 * file leaves the engine as it was.
 */
#include "engine/raw/RawSettingsLoader.h"

#include "engine/raw/RawSettingFields.h"
#include "engine/raw/myJpg.h"

namespace vanterra {
namespace {

constexpr std::uint64_t kLastRecordLimit = 1048576;

bool RecordKeepsRules(const RawSignatureSetting& s) {
    return s.startLength >= 1 && s.startLength <= kMaxSignatureBytes && s.endLength <= kMaxSignatureBytes &&
           SettingPlacesFit(s) && SettingSizesFit(s);
}

}  // namespace

SettingsFileCheck ReadSettingsFile(const ByteSource& file, std::size_t typesAlready) {
    SettingsFileCheck check;
    const std::uint64_t size = file.Size();
    if (size < kSettingRecordSize || size % kSettingRecordSize != 0 || size - kSettingRecordSize > kLastRecordLimit)
        return check;
    std::uint8_t record[kSettingRecordSize];
    if (file.ReadAt(size - kSettingRecordSize, record, kSettingRecordSize) != kSettingRecordSize) return check;
    // Widened before adding, so index 255 gives 256 and is refused below instead of wrapping to 0.
    // In a file of 5 records, a last index of 4 reads all five, 2 reads the first three, and 9 is
    // refused.
    const std::size_t count = std::size_t{DecodeSetting(record).index} + 1;
    if (count > size / kSettingRecordSize || typesAlready + count > kMaxFileTypes) return check;
    for (std::size_t i = 0; i < count; ++i) {
        if (file.ReadAt(i * kSettingRecordSize, record, kSettingRecordSize) != kSettingRecordSize) return check;
        check.records.push_back(DecodeSetting(record));
        const bool keepsRules = RecordKeepsRules(check.records.back());
        if (!keepsRules || StartMatchesBlankSpace(check.records.back())) {
            check.badRecord = static_cast<std::int64_t>(i);
            // Set only when blank space is the sole reason for the refusal.
            check.blankStart = keepsRules;
            check.records.clear();
            return check;
        }
    }
    check.ok = true;
    return check;
}

SettingsFileCheck LoadSettingsInto(const ByteSource& file, myJpg& engine) {
    SettingsFileCheck check = ReadSettingsFile(file, engine.FileTypeCount());
    if (check.ok)
        for (const RawSignatureSetting& record : check.records) engine.AddFileType(record);
    return check;
}

}  // namespace vanterra
