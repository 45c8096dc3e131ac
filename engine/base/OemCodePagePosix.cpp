/*
 * Makes code page 437 the system table on this platform.
 */
#include "engine/base/OemCodePage.h"

namespace vanterra {

const OemTable& SystemOemTable() { return Cp437Table(); }

}  // namespace vanterra
