/*
 * Keeps a map of live task blocks by address, so that a leak test can count and describe what was
 * not freed. A block enters the map through Record, which a Post call reaches with the size its
 * Pre call left in pendingSize_, and leaves it in PreFree or PreRealloc. lock_ guards the map and
 * the allocation count, which the test reads while other threads may allocate.
 */
#include "TaskMemorySpy.h"

#include <cstdio>

namespace {

constexpr ULONG CallerFrames = 12;

std::string Located(void* address) {
    HMODULE module = nullptr;
    char name[MAX_PATH] = "?";
    // UNCHANGED_REFCOUNT leaves the module's load count alone, so no FreeLibrary is owed. When no
    // module holds the address, name stays "?" and module stays null.
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<LPCSTR>(address), &module)) {
        GetModuleFileNameA(module, name, sizeof name);
    }
    // Moves past each separator, so C:\dir\a.dll ends as a.dll and a name without a separator
    // stays whole.
    const char* file = name;
    for (const char* at = name; *at != '\0'; ++at) {
        if (*at == '\\' || *at == '/') file = at + 1;
    }
    char text[MAX_PATH + 32];
    std::snprintf(text, sizeof text, "%s+0x%lx", file,
                  static_cast<unsigned long>(static_cast<BYTE*>(address) - reinterpret_cast<BYTE*>(module)));
    return text;
}

}  // namespace

size_t TaskMemorySpy::Allocations() {
    std::lock_guard<std::mutex> hold(lock_);
    return allocations_;
}

size_t TaskMemorySpy::LiveBlocks() {
    std::lock_guard<std::mutex> hold(lock_);
    return live_.size();
}

std::string TaskMemorySpy::DescribeLiveBlocks() {
    std::lock_guard<std::mutex> hold(lock_);
    std::string text;
    for (const auto& [address, block] : live_) {
        char where[64];
        std::snprintf(where, sizeof where, " bytes at %p, allocated from", address);
        text += std::to_string(block.Size) + where;
        for (void* caller : block.Callers) text += " " + Located(caller);
        text += "\n";
    }
    return text;
}

HRESULT STDMETHODCALLTYPE TaskMemorySpy::QueryInterface(REFIID iid, void** out) {
    if (out == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IMallocSpy) {
        *out = static_cast<IMallocSpy*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE TaskMemorySpy::AddRef() { return InterlockedIncrement(&refCount_); }
ULONG STDMETHODCALLTYPE TaskMemorySpy::Release() { return InterlockedDecrement(&refCount_); }

void TaskMemorySpy::Record(void* actual) {
    Block block;
    block.Size = pendingSize_;
    void* frames[CallerFrames];
    // Skips the two innermost frames, normally Record and its Post call. A shallow stack gives
    // fewer than CallerFrames entries, hence the copy by captured.
    const USHORT captured = RtlCaptureStackBackTrace(2, CallerFrames, frames, nullptr);
    block.Callers.assign(frames, frames + captured);
    std::lock_guard<std::mutex> hold(lock_);
    // A reallocation that yields a block counts again here; frees never lower this total.
    ++allocations_;
    live_[actual] = std::move(block);
}

SIZE_T STDMETHODCALLTYPE TaskMemorySpy::PreAlloc(SIZE_T request) {
    pendingSize_ = request;
    return request;
}

void* STDMETHODCALLTYPE TaskMemorySpy::PostAlloc(void* actual) {
    if (actual != nullptr) Record(actual);
    return actual;
}

void* STDMETHODCALLTYPE TaskMemorySpy::PreFree(void* request, BOOL spied) {
    // spied is false for a block allocated before the spy was registered, which the map never
    // held.
    if (spied && request != nullptr) {
        std::lock_guard<std::mutex> hold(lock_);
        live_.erase(request);
    }
    return request;
}

void STDMETHODCALLTYPE TaskMemorySpy::PostFree(BOOL) {}

// Drops the old address because the block may move; PostRealloc then records the resulting
// address, changed or not, with the new size.
SIZE_T STDMETHODCALLTYPE TaskMemorySpy::PreRealloc(void* request, SIZE_T size, void** newRequest, BOOL spied) {
    if (spied && request != nullptr) {
        std::lock_guard<std::mutex> hold(lock_);
        live_.erase(request);
    }
    pendingSize_ = size;
    *newRequest = request;
    return size;
}

void* STDMETHODCALLTYPE TaskMemorySpy::PostRealloc(void* actual, BOOL spied) {
    if (spied && actual != nullptr) Record(actual);
    return actual;
}

void* STDMETHODCALLTYPE TaskMemorySpy::PreGetSize(void* request, BOOL) { return request; }
SIZE_T STDMETHODCALLTYPE TaskMemorySpy::PostGetSize(SIZE_T size, BOOL) { return size; }
void* STDMETHODCALLTYPE TaskMemorySpy::PreDidAlloc(void* request, BOOL) { return request; }
int STDMETHODCALLTYPE TaskMemorySpy::PostDidAlloc(void*, BOOL, int actual) { return actual; }
void STDMETHODCALLTYPE TaskMemorySpy::PreHeapMinimize() {}
void STDMETHODCALLTYPE TaskMemorySpy::PostHeapMinimize() {}
