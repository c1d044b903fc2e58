/*
 * Places each block at the end of its own pages, directly before a page without access, and keeps
 * a process-wide set of those guard pages. An exception handler looks up a faulting address in
 * that set and prints the named case, then lets the fault take its normal course.
 */
#include "GuardedBytes.h"

#include <cstdio>
#include <mutex>
#include <set>

namespace {

struct GuardPages {
    std::mutex lock;
    std::set<const BYTE*> pages;
    std::string currentCase;
    PVOID handler = nullptr;
};

GuardPages& Guards() {
    static GuardPages guards;
    return guards;
}

size_t PageSize() {
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    return system.dwPageSize;
}

LONG CALLBACK ReportGuardFault(EXCEPTION_POINTERS* exception) {
    const EXCEPTION_RECORD& record = *exception->ExceptionRecord;
    // The second parameter of an access violation is the address that was touched, so both must be
    // present.
    if (record.ExceptionCode != EXCEPTION_ACCESS_VIOLATION || record.NumberParameters < 2) {
        return EXCEPTION_CONTINUE_SEARCH;
    }
    const auto* address = reinterpret_cast<const BYTE*>(record.ExceptionInformation[1]);
    const size_t page = PageSize();
    GuardPages& guards = Guards();
    const auto* start = reinterpret_cast<const BYTE*>(reinterpret_cast<ULONG_PTR>(address) & ~(page - 1));
    // Read without the lock, which the faulting thread may hold: blocks are made and
    // freed on the test's own thread only.
    if (guards.pages.count(start) != 0) {
        std::fprintf(stderr, "\nread past the end of a guarded block at %p, in: %s\n", static_cast<const void*>(address),
                     guards.currentCase.c_str());
        std::fflush(stderr);
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

// For 18 bytes and pages of 4096, one data page and one guard page are reserved, and the data
// starts at offset 4078. If the allocation fails, get() returns null while size() still gives the
// size asked for.
GuardedBytes::GuardedBytes(size_t size) : size_(size) {
    const size_t page = PageSize();
    const size_t dataPages = (size + page - 1) / page;
    region_ = static_cast<BYTE*>(VirtualAlloc(nullptr, (dataPages + 1) * page, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    if (region_ == nullptr) return;
    guard_ = region_ + dataPages * page;
    DWORD previous = 0;
    VirtualProtect(guard_, page, PAGE_NOACCESS, &previous);
    data_ = guard_ - size;
    GuardPages& guards = Guards();
    std::lock_guard<std::mutex> hold(guards.lock);
    guards.pages.insert(guard_);
    // Registered once, at the front of the handler chain, and kept for the rest of the process.
    if (guards.handler == nullptr) guards.handler = AddVectoredExceptionHandler(1, ReportGuardFault);
}

GuardedBytes::~GuardedBytes() {
    if (region_ == nullptr) return;
    {
        GuardPages& guards = Guards();
        std::lock_guard<std::mutex> hold(guards.lock);
        // Taken out before the memory is freed, since a later allocation may get the same address.
        guards.pages.erase(guard_);
    }
    VirtualFree(region_, 0, MEM_RELEASE);
}

void NameGuardedCase(const std::string& description) {
    GuardPages& guards = Guards();
    std::lock_guard<std::mutex> hold(guards.lock);
    guards.currentCase = description;
}
