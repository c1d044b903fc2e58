// Memory whose last byte lies just before a page that can be neither read nor written,
// so that a read past its end faults at once instead of reading whatever follows. While
// a block is alive, a fault on its guard page is reported with the case that the test
// named, before the fault ends the program.
#pragma once

#include <windows.h>

#include <string>

class GuardedBytes {
public:
    // size 0 gives a pointer right at the guard page.
    explicit GuardedBytes(size_t size);
    ~GuardedBytes();
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;

    BYTE* get() const { return data_; }
    size_t size() const { return size_; }

private:
    BYTE* region_ = nullptr;
    BYTE* guard_ = nullptr;
    BYTE* data_ = nullptr;
    size_t size_ = 0;
};

// What the test is doing, printed with a fault on a guard page.
void NameGuardedCase(const std::string& description);
