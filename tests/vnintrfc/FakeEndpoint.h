// A system recording device that the test plays: it hands out the packets the test
// gives it, with their flags, fails when told to, and opens or refuses to open as
// scripted. Everything is float stereo at 48000 Hz, as the runtime's mix format. As a
// loopback it is a render device's stream, which sends nothing while nothing plays.
#pragma once

#include "CaptureEndpoint.h"

#include "Handles.h"

#include <deque>
#include <memory>
#include <vector>

class FakeDevice {
public:
    explicit FakeDevice(bool loopback = false);
    ~FakeDevice();
    FakeDevice(const FakeDevice&) = delete;
    FakeDevice& operator=(const FakeDevice&) = delete;
    bool Loopback() const { return loopback_; }

    // Results for the coming opens, in order; once they run out every open succeeds.
    void ScriptOpens(std::vector<HRESULT> results);
    // Waits until the opener has been asked that many times in all.
    bool WaitForOpens(LONG count);
    LONG Opens() const { return opens_; }
    LONG LiveEndpoints() const { return live_; }
    // The most endpoints that were live at once.
    LONG MostLive() const { return mostLive_; }
    // Waits until every endpoint is gone.
    bool WaitUntilNoneLive();
    // While held, an endpoint's release waits (up to the hang guard) until let go.
    void HoldReleases(bool hold);

    // position: the performance-counter time that the packet carries.
    void Deliver(std::vector<float> samples, DWORD flags = 0, UINT64 position = 0);
    // The next packet request fails, as when the device goes away.
    void Fail(HRESULT failure);
    // While on, the samples-ready event is set every few milliseconds, packets or none,
    // as this runtime's engine sets it.
    void SignalEveryPeriod(bool on);

    // Used by the fake endpoint and opener.
    HRESULT Open(HANDLE samplesReady);
    HRESULT Next(BYTE** data, UINT32* frames, DWORD* flags, UINT64* position);
    void EndpointGone();

private:
    struct Packet {
        std::vector<float> Samples;
        DWORD Flags;
        HRESULT Failure;
        UINT64 Position;
    };
    void Push(Packet packet);
    static VOID CALLBACK Tick(PVOID device, BOOLEAN);

    const bool loopback_;
    CriticalSection section_;
    std::deque<HRESULT> openResults_;
    std::deque<Packet> packets_;
    Packet current_;
    HANDLE samplesReady_ = nullptr;
    volatile LONG opens_ = 0;
    volatile LONG live_ = 0;
    volatile LONG mostLive_ = 0;
    UniqueHandle opened_;
    UniqueHandle gone_;
    UniqueHandle releasesGo_;
    HANDLE ticker_ = nullptr;
};

class FakeOpener : public EndpointOpener {
public:
    explicit FakeOpener(std::shared_ptr<FakeDevice> device) : device_(std::move(device)) {}
    HRESULT Open(DWORD sampleRate, HANDLE samplesReady, std::unique_ptr<CaptureEndpoint>* out) override;

private:
    std::shared_ptr<FakeDevice> device_;
};
