/*
 * Plays a capture device from a script, so that tests decide when opens fail, packets arrive and
 * the device is lost. Packets and failures wait in one queue under a lock; each one added sets the
 * event handed over at the last successful open, and the reader then takes them in order through
 * the endpoint. A successful open raises the live count and the endpoint's destructor lowers it,
 * which lets a test check that streams do not overlap and are released.
 */
#include "FakeEndpoint.h"

#include "Event.h"
#include "Timing.h"

#include <audioclient.h>
#include <ks.h>
#include <ksmedia.h>

namespace {

constexpr DWORD kTickMs = 5;

WAVEFORMATEXTENSIBLE MixFormat() {
    WAVEFORMATEXTENSIBLE format{};
    format.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    format.Format.nChannels = 2;
    format.Format.nSamplesPerSec = 48000;
    format.Format.wBitsPerSample = 32;
    // The sizes follow from the fields above: 2 channels of 32 bits make 8 bytes a frame, and
    // 48000 such frames make 384000 bytes a second.
    format.Format.nBlockAlign = 8;
    format.Format.nAvgBytesPerSec = 384000;
    format.Format.cbSize = 22;
    format.Samples.wValidBitsPerSample = 32;
    format.dwChannelMask = 3;
    format.SubFormat = KSDATAFORMAT_SUBTYPE_IEEE_FLOAT;
    return format;
}

class FakeEndpoint : public CaptureEndpoint {
public:
    explicit FakeEndpoint(std::shared_ptr<FakeDevice> device) : device_(std::move(device)), format_(MixFormat()) {}
    ~FakeEndpoint() override { device_->EndpointGone(); }

    const WAVEFORMATEX& Format() const override { return format_.Format; }
    UINT32 BufferFrames() const override { return 480; }
    std::wstring Name() const override { return device_->Loopback() ? L"Fake speakers (loopback)" : L"Fake microphone"; }
    bool SendsNothingWhileQuiet() const override { return device_->Loopback(); }
    HRESULT Start() override { return S_OK; }
    HRESULT NextPacket(BYTE** data, UINT32* frames, DWORD* flags, UINT64* position) override {
        return device_->Next(data, frames, flags, position);
    }
    HRESULT ReleasePacket(UINT32) override { return S_OK; }

private:
    std::shared_ptr<FakeDevice> device_;
    WAVEFORMATEXTENSIBLE format_;
};

}  // namespace

FakeDevice::FakeDevice(bool loopback)
    : loopback_(loopback),
      opened_(NewEvent(EventReset::Automatic)),
      gone_(NewEvent(EventReset::Automatic)),
      releasesGo_(NewEvent(EventReset::Manual)) {
    // Set from the start and reset by hand, so endpoints are released without delay until
    // HoldReleases(true).
    SetEvent(releasesGo_.get());
}

// The timer's callback uses this object, so it has to be gone before the members are.
FakeDevice::~FakeDevice() { SignalEveryPeriod(false); }

void FakeDevice::SignalEveryPeriod(bool on) {
    if (on && ticker_ == nullptr) {
        CreateTimerQueueTimer(&ticker_, nullptr, Tick, this, kTickMs, kTickMs, WT_EXECUTEDEFAULT);
    } else if (!on && ticker_ != nullptr) {
        // Waits for a tick under way.
        DeleteTimerQueueTimer(nullptr, ticker_, INVALID_HANDLE_VALUE);
        ticker_ = nullptr;
    }
}

VOID CALLBACK FakeDevice::Tick(PVOID device, BOOLEAN) {
    FakeDevice* const self = static_cast<FakeDevice*>(device);
    SectionLock hold(self->section_);
    if (self->samplesReady_ != nullptr) SetEvent(self->samplesReady_);
}

void FakeDevice::ScriptOpens(std::vector<HRESULT> results) {
    SectionLock hold(section_);
    // Replaces what is left of the earlier script. Once the list is empty, opens succeed.
    openResults_.assign(results.begin(), results.end());
}

bool FakeDevice::WaitForOpens(LONG count) {
    const DWORD start = GetTickCount();
    // The count is the total since construction, failed opens included. It is checked again after
    // each wait because the automatic event can merge several opens into one signal.
    while (opens_ < count) {
        if (GetTickCount() - start > kHangGuardMs) return false;
        WaitForSingleObject(opened_.get(), kHangGuardMs);
    }
    return true;
}

HRESULT FakeDevice::Open(HANDLE samplesReady) {
    HRESULT result = S_OK;
    {
        SectionLock hold(section_);
        if (!openResults_.empty()) {
            result = openResults_.front();
            openResults_.pop_front();
        }
        if (SUCCEEDED(result)) {
            samplesReady_ = samplesReady;
            const LONG live = InterlockedIncrement(&live_);
            if (live > mostLive_) mostLive_ = live;
            // Packets queued while no endpoint was open had no event to set, so the new reader is
            // woken for them here.
            if (!packets_.empty()) SetEvent(samplesReady_);
        }
    }
    InterlockedIncrement(&opens_);
    SetEvent(opened_.get());
    return result;
}

void FakeDevice::Push(Packet packet) {
    SectionLock hold(section_);
    packets_.push_back(std::move(packet));
    if (samplesReady_ != nullptr) SetEvent(samplesReady_);
}

void FakeDevice::Deliver(std::vector<float> samples, DWORD flags, UINT64 position) {
    Push({std::move(samples), flags, S_OK, position});
}

void FakeDevice::Fail(HRESULT failure) { Push({{}, 0, failure, 0}); }

HRESULT FakeDevice::Next(BYTE** data, UINT32* frames, DWORD* flags, UINT64* position) {
    SectionLock hold(section_);
    if (packets_.empty()) return AUDCLNT_S_BUFFER_EMPTY;
    // Kept in a member because the caller gets a pointer into its samples, which holds until the
    // next packet is taken.
    current_ = std::move(packets_.front());
    packets_.pop_front();
    // A failure is reported once, after the packets queued ahead of it, and leaves the outputs
    // untouched.
    if (FAILED(current_.Failure)) return current_.Failure;
    *data = reinterpret_cast<BYTE*>(current_.Samples.data());
    *frames = static_cast<UINT32>(current_.Samples.size() / 2);
    *flags = current_.Flags;
    *position = current_.Position;
    return S_OK;
}

void FakeDevice::EndpointGone() {
    // Waits before taking the lock, so packets can still be queued while a release is held. The
    // stream counts as live until then.
    WaitForSingleObject(releasesGo_.get(), kHangGuardMs);
    {
        SectionLock hold(section_);
        samplesReady_ = nullptr;
        InterlockedDecrement(&live_);
    }
    SetEvent(gone_.get());
}

bool FakeDevice::WaitUntilNoneLive() {
    const DWORD start = GetTickCount();
    while (live_ > 0) {
        if (GetTickCount() - start > kHangGuardMs) return false;
        WaitForSingleObject(gone_.get(), kHangGuardMs);
    }
    return true;
}

void FakeDevice::HoldReleases(bool hold) {
    if (hold) {
        ResetEvent(releasesGo_.get());
    } else {
        SetEvent(releasesGo_.get());
    }
}

HRESULT FakeOpener::Open(DWORD, HANDLE samplesReady, std::unique_ptr<CaptureEndpoint>* out) {
    const HRESULT result = device_->Open(samplesReady);
    if (FAILED(result)) return result;
    out->reset(new FakeEndpoint(device_));
    return S_OK;
}
