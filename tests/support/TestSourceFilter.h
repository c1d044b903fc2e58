// A small source filter and stream pin for framework tests. The pin fills each sample
// with a running byte counter and answers with whatever result the test chose; its
// hooks count their calls and can fail on purpose.
#pragma once

#include "SourceFilterCore.h"
#include "StreamPinCore.h"

#include <atomic>
#include <vector>

class TestStreamPin : public CStreamPinCore {
public:
    TestStreamPin(HRESULT* status, CSourceFilterCore* filter, const WCHAR* name);
    ~TestStreamPin() override;

    // Knobs.
    std::atomic<HRESULT> fillResult{S_OK};
    HRESULT startResult = S_OK;
    HRESULT endResult = S_OK;
    long bufferBytes = 960;
    long bufferCount = 4;
    IMemAllocator* refusedAllocator = nullptr;  // DecideBufferSize refuses this one
    HRESULT createAllocatorResult = S_OK;       // a failure replaces the platform allocator
    // Pin destructions append their names here, to show the order.
    std::vector<int>* destroyed = nullptr;
    int number = 0;

    // What happened.
    std::atomic<int> fillCount{0}, startCount{0}, endCount{0}, playCount{0}, loopCount{0};
    std::atomic<HRESULT> loopResult{S_OK};
    ALLOCATOR_PROPERTIES lastRequest = {};
    BYTE nextByte = 0;

    HRESULT FillSample(IMediaSample* sample) override;
    HRESULT OnWorkerStart() override;
    HRESULT OnWorkerEnd() override;
    HRESULT OnWorkerPlay() override;
    HRESULT RunDeliveryLoop() override;
    HRESULT BuildMediaType(CMediaTypeRecord* type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT CreateDefaultAllocator(IMemAllocator** allocator) override;

    // Waits until the delivery loop has returned count times in all.
    bool WaitForLoopEnds(int count, DWORD timeoutMs);
    bool WaitForFills(int count, DWORD timeoutMs);
    HANDLE Thread() const { return ThreadHandle.get(); }
    using CStreamPinCore::EndWorker;
};

class TestSourceFilter : public CSourceFilterCore {
public:
    // A filter with the given number of test pins, held by one reference (the caller's).
    static TestSourceFilter* Create(int pins, std::vector<int>* destroyed = nullptr);

    IBaseFilter* Filter() { return static_cast<IBaseFilter*>(this); }
    TestStreamPin* Pin(int index) { return static_cast<TestStreamPin*>(StreamPins[index]); }

private:
    TestSourceFilter();
};

// The media type the test pins offer: 48 kHz stereo 16-bit PCM.
void MakeTestPcmType(CMediaTypeRecord* type);
