/*
 * Program entry: hands control to the one static application object.
 */
#include <windows.h>

#include "app/launcher/CQuillonApp.h"

namespace {

vanterra::CQuillonApp theApp;

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    return theApp.Run(instance);
}
