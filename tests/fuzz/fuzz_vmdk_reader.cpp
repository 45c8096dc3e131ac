// Opens arbitrary bytes as a VMDK image and reads what opens.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/base/ByteSource.h"
#include "engine/disk/FileReadSeekVmdk.h"
#include "tests/fuzz/fuzz_reader_exercise.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto source = std::make_shared<vanterra::MemoryByteSource>(std::vector<std::uint8_t>(data, data + size));
    vanterra::FileReadSeekVmdk reader;
    if (reader.OpenFrom(source)) vanterra::fuzz::ExerciseReader(reader);
    return 0;
}
