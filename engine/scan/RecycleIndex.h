#pragma once
// The index file ("$I...") Windows writes beside each recycled entry ("$R..."): an int64
// version, the size, the deletion time, then the former path as UTF-16LE. Version 1 (Vista to
// 8.1) keeps the path at byte 24 in a fixed 520-byte field; version 2 (Windows 10 on) keeps a
// uint32 count of characters at 24 and the path at 28.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace vanterra {

// The longest index file: a version 2 header and 32767 characters.
inline constexpr std::size_t kMostRecycleIndexBytes = 28 + 2 * 32767;

// The former name (the path after its last "\"), or nothing when the data is no index file of a
// known version or the name could not name a file: empty, "." or "..", a control character or
// half of a surrogate pair.
std::optional<std::u16string> ParseRecycleIndex(std::span<const std::uint8_t> bytes);

}  // namespace vanterra
