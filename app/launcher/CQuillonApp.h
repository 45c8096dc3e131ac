#pragma once

#include "app/ui/Application.h"

namespace vanterra {

// The launcher's application object: its whole life is the one dialog.
class CQuillonApp : public ui::Application {
protected:
    bool InitInstance() override;
};

}  // namespace vanterra
