// Every test program runs in the multithreaded apartment: the platform's filter graph
// and allocator are free-threaded, and no test thread pumps messages.
#include <gtest/gtest.h>
#include <objbase.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const HRESULT init = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (FAILED(init)) return 2;
    const int result = RUN_ALL_TESTS();
    CoUninitialize();
    return result;
}
