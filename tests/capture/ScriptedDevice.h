// A recording device double, laid out as IRecordingDevice, for the cases where the
// device must misbehave on purpose: having nothing ready and waiting until it is
// cancelled, having more ready than a sample holds, claiming more than it copied,
// stalling a fill, or ending as a replay does. Read copies a running byte counter and
// uses up what was ready; each wait makes a set number of bytes ready. The test owns
// the object; Release only counts.
#pragma once

#include "Handles.h"
#include "VNIntrfc.h"

#include <atomic>
#include <vector>

class ScriptedDevice : public IRecordingDevice {
public:
    ScriptedDevice();

    // Knobs.
    std::atomic<UINT32> ready{0};               // bytes that GetAvailable reports and Read copies
    std::atomic<UINT32> arrivingPerWait{0};     // made ready by each WaitForData(1, ...)
    std::atomic<bool> waitUntilCancelled{false};  // otherwise the wait returns at once
    std::atomic<bool> endsWhenEmpty{false};  // a wait that finds nothing ready says VN_S_ENDED
    std::atomic<UINT32> overclaim{0};        // Read reports this many bytes more than it copied
    std::atomic<bool> stallNextAvailable{false};  // the next GetAvailable waits for Resume

    // What happened.
    std::atomic<long> refCount{1};
    std::atomic<int> closeCount{0}, waitCount{0}, cancelCount{0}, availableCount{0};
    std::atomic<int> lockDepth{0};
    std::atomic<bool> lockedWhileWaiting{false};
    std::vector<UINT32> readRequests;  // the byte counts Read was asked for
    BYTE nextByte = 0;

    // The next wait, or a wait in progress, has begun.
    bool WaitForWaiter(DWORD timeoutMs);
    // A GetAvailable is stalled.
    bool WaitForStall(DWORD timeoutMs);
    void Resume();

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP Open(UINT32, UINT32, UINT32) override;
    STDMETHODIMP Close() override;
    STDMETHODIMP GetSourceCount(UINT32*) override;
    STDMETHODIMP GetSourceInfo(UINT32, UINT32*, LPWSTR, UINT32) override;
    STDMETHODIMP GetSourceName(LPWSTR, UINT32) override;
    STDMETHODIMP GetFormat(WAVEFORMATEXTENSIBLE*) override;
    STDMETHODIMP GetState(UINT32*) override;
    STDMETHODIMP GetStatistics(VNRECORDINGSTATISTICS*) override;
    STDMETHODIMP Lock() override;
    STDMETHODIMP Unlock() override;
    STDMETHODIMP Flush() override;
    STDMETHODIMP Read(BYTE* buffer, UINT32 byteCount, UINT32 flags, UINT32* bytesRead) override;
    STDMETHODIMP GetBufferSize(UINT32*, UINT32*) override;
    STDMETHODIMP GetPosition(UINT64*, INT64*) override;
    STDMETHODIMP GetAvailable(UINT32* byteCount) override;
    STDMETHODIMP WaitForData(UINT32 wait, UINT32 timeoutMs) override;

private:
    UniqueHandle cancelled_;  // auto-reset: a cancel that finds no waiter ends the next wait
    UniqueHandle waitBegun_;
    UniqueHandle stalled_;
    UniqueHandle resumed_;
};
