#pragma once

#include "app/wizard/CBrindleApp.h"
#include "app/wizard/Services.h"

namespace vanterra::wizard {

inline constexpr wchar_t kInstanceMutexName[] = L"Global\\{VEREZURUZEZVanterra}";

// The program's run: the single-instance check, then the image page, modally, until the
// program ends. Returns the process's exit code.
int RunWizard(CBrindleApp& app, Services& services);

}  // namespace vanterra::wizard
