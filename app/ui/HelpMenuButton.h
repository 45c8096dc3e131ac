#pragma once

#include <windows.h>

#include "app/ui/ImageButton.h"

namespace vanterra::ui {

// The Help button of every page: a click shows the first popup of menu 177 under the button
// and tells the page which command was chosen.
class HelpMenuButton : public ImageButton {
public:
    static constexpr UINT kMenuId = 177;
    static constexpr int kHelpCommand = 32772;
    static constexpr int kAboutCommand = 32774;
    static constexpr int kHomepageCommand = 32775;

    // Shows the menu below the button (the page calls this on its BN_CLICKED) and returns the
    // chosen command, or 0 when the menu was dismissed.
    int ShowMenu() const;
};

}  // namespace vanterra::ui
