// Feeds arbitrary bytes to the settings-file loader, and arbitrary field texts to the
// signature editor's record builder: a record the editor accepts is one every loader takes.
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const MemoryByteSource file(std::vector<std::uint8_t>(data, data + size));
    myJpg engine;
    const SettingsFileCheck check = LoadSettingsInto(file, engine);
    // A file is taken whole or not at all.
    if (engine.FileTypeCount() != (check.ok ? check.records.size() : 0)) __builtin_trap();
    if (engine.FileTypeCount() > kMaxFileTypes) __builtin_trap();
    if (check.ok && engine.FileTypeCount() > 0 && !engine.BuildSignatureTable()) __builtin_trap();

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
    const SettingsFileCheck reread = ReadSettingsFile(MemoryByteSource(built), 0);
    if (!reread.ok || reread.records.size() != 1) __builtin_trap();
    return 0;
}
