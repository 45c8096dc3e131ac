// The OEM code page of the running system, byte by byte, for FAT short names.
#include <windows.h>

#include "engine/base/OemCodePage.h"

namespace vanterra {

const OemTable& SystemOemTable() {
    static const OemTable table = [] {
        OemTable t = Cp437Table();
        for (unsigned b = 0x80; b < 0x100; ++b) {
            const char byte = static_cast<char>(b);
            wchar_t wide = 0;
            // A lead byte of a double-byte code page converts to nothing on its own; it keeps
            // its CP437 reading.
            if (MultiByteToWideChar(CP_OEMCP, MB_ERR_INVALID_CHARS, &byte, 1, &wide, 1) == 1)
                t[b] = static_cast<char16_t>(wide);
        }
        return t;
    }();
    return table;
}

}  // namespace vanterra
