// desktop-keeper: joins the runtime's desktop and waits until the Wine server ends it.
// The desktop ends a few seconds after its last program; a test that starts it again
// hands it that test's output pipe, and CTest then waits for the desktop to end before
// it counts the test as done. scripts/test starts this once, its streams on /dev/null.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    GetDesktopWindow();
    Sleep(INFINITE);
    return 0;
}
