/*
 * Implements a source filter whose pins send a predictable byte pattern and record what the
 * streaming framework asks of them. The overrides count their calls, then return results the test
 * set beforehand or pass the call on to the base class. Counters are atomic because the test
 * thread polls them through the two Wait methods while the worker runs.
 */
#include "TestSourceFilter.h"

#include <new>

namespace {

const CLSID kTestSourceClass = {0x5c1f44e1, 0x2d7a, 0x4c55, {0x9b, 0x61, 0x3e, 0x0f, 0x4a, 0x12, 0x7d, 0x90}};

bool WaitForCount(const std::atomic<int>& counter, int count, DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    while (counter < count) {
        // The unsigned difference stays right when the tick count wraps to zero, which a
        // comparison with a precomputed deadline would not.
        if (GetTickCount() - start > timeoutMs) return false;
        Sleep(1);
    }
    return true;
}

}  // namespace

void MakeTestPcmType(CMediaTypeRecord* type) {
    WAVEFORMATEX wave = {};
    wave.wFormatTag = WAVE_FORMAT_PCM;
    wave.nChannels = 2;
    wave.nSamplesPerSec = 48000;
    wave.wBitsPerSample = 16;
    // 2 channels of 2 bytes make a 4-byte frame, and 48000 frames of 4 bytes make the 192000 bytes
    // per second below.
    wave.nBlockAlign = 4;
    wave.nAvgBytesPerSec = 192000;
    ClearMediaType(type);
    MakeAudioMediaType(&wave, type, TRUE);
}

TestStreamPin::TestStreamPin(HRESULT* status, CSourceFilterCore* filter, const WCHAR* name)
    : CStreamPinCore(status, filter, name) {}

TestStreamPin::~TestStreamPin() {
    // Ends the worker while this class's overrides and counters still exist; once this body
    // returns, virtual calls would reach the base class instead.
    EndWorker();
    if (destroyed != nullptr) destroyed->push_back(number);
}

HRESULT TestStreamPin::FillSample(IMediaSample* sample) {
    ++fillCount;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    const long size = sample->GetSize();
    // The counter runs on from one sample to the next and wraps from 255 to 0, so lost or repeated
    // data shows as a jump.
    for (long i = 0; i < size; ++i) data[i] = nextByte++;
    sample->SetActualDataLength(size);
    return fillResult;
}

HRESULT TestStreamPin::OnWorkerStart() {
    ++startCount;
    return startResult;
}

HRESULT TestStreamPin::OnWorkerEnd() {
    ++endCount;
    return endResult;
}

HRESULT TestStreamPin::OnWorkerPlay() {
    ++playCount;
    return S_OK;
}

HRESULT TestStreamPin::RunDeliveryLoop() {
    const HRESULT result = CStreamPinCore::RunDeliveryLoop();
    // Stored before the count goes up, so a test woken by WaitForLoopEnds finds the result of that
    // loop.
    loopResult = result;
    ++loopCount;
    return result;
}

HRESULT TestStreamPin::BuildMediaType(CMediaTypeRecord* type) {
    MakeTestPcmType(type);
    return S_OK;
}

HRESULT TestStreamPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    // Copied before the fields are overwritten, to keep what the caller proposed.
    lastRequest = *request;
    if (allocator == refusedAllocator) return E_FAIL;
    request->cBuffers = bufferCount;
    request->cbBuffer = bufferBytes;
    ALLOCATOR_PROPERTIES granted = {};
    return allocator->SetProperties(request, &granted);
}

HRESULT TestStreamPin::CreateDefaultAllocator(IMemAllocator** allocator) {
    if (FAILED(createAllocatorResult)) {
        *allocator = nullptr;
        return createAllocatorResult;
    }
    return CStreamPinCore::CreateDefaultAllocator(allocator);
}

bool TestStreamPin::WaitForLoopEnds(int count, DWORD timeoutMs) { return WaitForCount(loopCount, count, timeoutMs); }
bool TestStreamPin::WaitForFills(int count, DWORD timeoutMs) { return WaitForCount(fillCount, count, timeoutMs); }

TestSourceFilter::TestSourceFilter() : CSourceFilterCore(nullptr, kTestSourceClass) {}

TestSourceFilter* TestSourceFilter::Create(int pins, std::vector<int>* destroyed) {
    auto* filter = new TestSourceFilter();
    filter->InnerAddRef();
    for (int i = 0; i < pins; ++i) {
        HRESULT status = S_OK;
        auto* pin = new TestStreamPin(&status, filter, L"Test Stream");
        pin->number = i + 1;
        pin->destroyed = destroyed;
    }
    return filter;
}
