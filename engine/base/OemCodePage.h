#pragma once
// FAT short names are stored as bytes of the OEM code page of the system that wrote them. The
// table that turns them into UTF-16 is injected where names are decoded: CP437 natively and
// in tests, the system's own OEM code page in the program (app/system).

#include <array>
#include <cstdint>

namespace vanterra {

using OemTable = std::array<char16_t, 256>;

// IBM PC code page 437; bytes below 0x80 are ASCII.
const OemTable& Cp437Table();

// The system's OEM code page.
const OemTable& SystemOemTable();

}  // namespace vanterra
