#pragma once

#include <windows.h>

namespace vanterra::ui {

// The program's application object: one static instance, run from wWinMain.
class Application {
public:
    Application() = default;
    virtual ~Application() = default;
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Start-up, then the message loop when InitInstance asks for one. Returns the exit code:
    // 0 when InitInstance ends the program, otherwise the code carried by WM_QUIT.
    int Run(HINSTANCE instance);

    HINSTANCE Instance() const { return m_instance; }

protected:
    // Returns whether the program goes on into the message loop; a program whose whole life
    // is one modal dialog runs it here and returns false.
    virtual bool InitInstance() = 0;

private:
    HINSTANCE m_instance = nullptr;
};

}  // namespace vanterra::ui
