// An IMallocSpy that keeps every task-allocated block of the process from its
// registration on, with the return addresses of the code that allocated it, until the
// block is freed. The runtime calls it inside its allocator, so it allocates nothing
// from the task allocator itself.
#pragma once

#include <objidl.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

class TaskMemorySpy : public IMallocSpy {
public:
    size_t Allocations();
    size_t LiveBlocks();
    // One line per live block: its size and where it was allocated (module+offset).
    std::string DescribeLiveBlocks();

    // IUnknown: the test owns the object; the counts only show the runtime's use.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // IMallocSpy
    SIZE_T STDMETHODCALLTYPE PreAlloc(SIZE_T request) override;
    void* STDMETHODCALLTYPE PostAlloc(void* actual) override;
    void* STDMETHODCALLTYPE PreFree(void* request, BOOL spied) override;
    void STDMETHODCALLTYPE PostFree(BOOL spied) override;
    SIZE_T STDMETHODCALLTYPE PreRealloc(void* request, SIZE_T size, void** newRequest, BOOL spied) override;
    void* STDMETHODCALLTYPE PostRealloc(void* actual, BOOL spied) override;
    void* STDMETHODCALLTYPE PreGetSize(void* request, BOOL spied) override;
    SIZE_T STDMETHODCALLTYPE PostGetSize(SIZE_T size, BOOL spied) override;
    void* STDMETHODCALLTYPE PreDidAlloc(void* request, BOOL spied) override;
    int STDMETHODCALLTYPE PostDidAlloc(void* request, BOOL spied, int actual) override;
    void STDMETHODCALLTYPE PreHeapMinimize() override;
    void STDMETHODCALLTYPE PostHeapMinimize() override;

private:
    struct Block {
        SIZE_T Size = 0;
        std::vector<void*> Callers;
    };

    void Record(void* actual);

    std::mutex lock_;
    std::map<void*, Block> live_;
    // The size asked for between PreAlloc or PreRealloc and its Post call; the runtime
    // holds its allocator's lock in between.
    SIZE_T pendingSize_ = 0;
    size_t allocations_ = 0;
    LONG refCount_ = 1;
};
