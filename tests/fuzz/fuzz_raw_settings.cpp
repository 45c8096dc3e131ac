// Feeds arbitrary bytes to the settings-file loaders (the default file's, then a user's file
// into the same engine), and arbitrary field texts to the signature editor's record builder:
// a record the editor accepts is one every loader takes, and no type either lets in has a
// start signature that blank space (a sector of one byte value) matches.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/base/ByteSource.h"
#include "engine/raw/RawSettingFields.h"
#include "engine/raw/RawSettingsLoader.h"
#include "engine/raw/myJpg.h"

using namespace vanterra;

namespace {

// The next text of up to 40 units from the input.
std::u16string NextText(const std::uint8_t*& data, std::size_t& size) {
    if (size == 0) return {};
    const std::size_t units = std::min<std::size_t>(data[0] % 41, (size - 1) / 2);
    std::u16string text(units, u'\0');
    if (units > 0) std::memcpy(text.data(), data + 1, units * 2);
    data += 1 + units * 2;
    size -= 1 + units * 2;
    return text;
}

// Traps when a sector made of one byte value matches a start signature of the engine.
void ExpectBlankSpaceMatchesNothing(myJpg& engine) {
    if (engine.FileTypeCount() == 0) return;
    if (!engine.BuildSignatureTable()) __builtin_trap();
    std::uint8_t sector[512];
    for (int value = 0; value < 256; ++value) {
        std::memset(sector, value, sizeof sector);
        if (engine.MatchSector(sector, sizeof sector).kind != 0) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const MemoryByteSource file(std::vector<std::uint8_t>(data, data + size));
    myJpg engine;
    const SettingsFileCheck asDefault = LoadSettingsInto(file, engine);
    // A file is taken whole or not at all.
    if (engine.FileTypeCount() != (asDefault.ok ? asDefault.records.size() : 0)) __builtin_trap();
    if (asDefault.blankStart && (asDefault.ok || asDefault.badRecord < 0)) __builtin_trap();
    const std::size_t before = engine.FileTypeCount();
    const SettingsFileCheck asUser = LoadSettingsInto(file, engine);
    if (engine.FileTypeCount() != before + (asUser.ok ? asUser.records.size() : 0)) __builtin_trap();
    if (engine.FileTypeCount() > kMaxFileTypes) __builtin_trap();
    ExpectBlankSpaceMatchesNothing(engine);

    RawSettingTexts texts;
    for (std::u16string* field : {&texts.extension, &texts.startSignature, &texts.startOffset, &texts.endSignature,
                                  &texts.sizeFieldOffset, &texts.sizeFieldBytes, &texts.headerSize, &texts.skipSize,
                                  &texts.approximateSize, &texts.category})
        *field = NextText(data, size);
    texts.sizeIncludesHeader = size > 0 && (data[0] & 1) != 0;
    RawSignatureSetting record;
    if (!BuildSettingRecord(texts, 0, record).empty()) return 0;
    std::vector<std::uint8_t> built;
    AppendRecord(built, record);
    myJpg edited;
    const SettingsFileCheck reread = LoadSettingsInto(MemoryByteSource(built), edited);
    if (!reread.ok || reread.records.size() != 1) __builtin_trap();
    ExpectBlankSpaceMatchesNothing(edited);
    return 0;
}
