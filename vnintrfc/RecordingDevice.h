// The recording device object of VNCreateInstance: IRecordingDevice over one source at
// a time and the ring it captures into, and IRecordingDiagnostics, which tells why its
// last Open or GetFormat failed. Open and Close run under the object's control lock;
// the read side (Lock, GetAvailable, Read, WaitForData) goes to the ring, whose own
// lock makes it safe against a concurrent Close.
#pragma once

#include "CaptureRing.h"
#include "CaptureSource.h"
#include "DeviceSettings.h"
#include "PacingClock.h"

#include "Handles.h"
#include "ObjectCore.h"
#include "VNIntrfc.h"

#include <memory>
#include <string>
#include <vector>

struct SourceEntry {
    UINT32 OpenValue;
    std::wstring Name;
};

// Why an Open or a GetFormat failed.
struct OpenFailure {
    HRESULT Result = S_OK;
    SettingReading Setting;
    WAVEFORMATEXTENSIBLE FileFormat = {};
};

class CRecordingDevice : public CRefObject, public IRecordingDevice, public IRecordingDiagnostics {
public:
    explicit CRecordingDevice(std::shared_ptr<PacingClock> clock);
    ~CRecordingDevice() override;

    FORWARD_IUNKNOWN_TO_OWNER()
    HRESULT STDMETHODCALLTYPE InnerQueryInterface(REFIID iid, void** out) override;

    HRESULT STDMETHODCALLTYPE Open(UINT32 reserved1, UINT32 reserved2, UINT32 openValue) override;
    HRESULT STDMETHODCALLTYPE Close() override;
    HRESULT STDMETHODCALLTYPE GetSourceCount(UINT32* count) override;
    HRESULT STDMETHODCALLTYPE GetSourceInfo(UINT32 index, UINT32* openValue, LPWSTR name, UINT32 nameChars) override;
    HRESULT STDMETHODCALLTYPE GetSourceName(LPWSTR name, UINT32 nameChars) override;
    HRESULT STDMETHODCALLTYPE GetFormat(WAVEFORMATEXTENSIBLE* format) override;
    HRESULT STDMETHODCALLTYPE GetState(UINT32* state) override;
    HRESULT STDMETHODCALLTYPE GetStatistics(VNRECORDINGSTATISTICS* statistics) override;
    HRESULT STDMETHODCALLTYPE Lock() override;
    HRESULT STDMETHODCALLTYPE Unlock() override;
    HRESULT STDMETHODCALLTYPE Flush() override;
    HRESULT STDMETHODCALLTYPE Read(BYTE* buffer, UINT32 byteCount, UINT32 flags, UINT32* bytesRead) override;
    HRESULT STDMETHODCALLTYPE GetBufferSize(UINT32* capacityBytes, UINT32* periodBytes) override;
    HRESULT STDMETHODCALLTYPE GetPosition(UINT64* framesCaptured, INT64* captureTime) override;
    HRESULT STDMETHODCALLTYPE GetAvailable(UINT32* byteCount) override;
    HRESULT STDMETHODCALLTYPE WaitForData(UINT32 wait, UINT32 timeoutMs) override;

    HRESULT STDMETHODCALLTYPE GetLastFailure(VNSETTINGREPORT* report, LPWSTR value, UINT32 valueChars) override;
    HRESULT STDMETHODCALLTYPE ReadSetting(LPCWSTR setting, VNSETTINGREPORT* report, LPWSTR value,
                                          UINT32 valueChars) override;

private:
    HRESULT OpenSource(UINT32 openValue, OpenFailure* failure);
    HRESULT StartSource(UINT32 openValue, const DeviceSettings& settings, OpenFailure* failure);
    bool IsOpen() const { return source_ != nullptr || onDemand_ != nullptr; }

    std::shared_ptr<PacingClock> clock_;
    CriticalSection control_;
    CaptureRing ring_;
    SourceStatus status_;
    std::unique_ptr<CaptureSource> source_;
    std::unique_ptr<FrameProducer> onDemand_;
    DeviceSettings settings_;
    std::wstring onDemandName_;
    std::vector<SourceEntry> sources_;
    OpenFailure lastFailure_;  // under control_
};

// The creation that VNCreateInstance performs, with the clock of the caller's choice.
VNINTRFCRESULT CreateDeviceWithClock(REFCLSID clsid, IUnknown* outer, UINT32 value, REFIID iid, void** out,
                                     std::shared_ptr<PacingClock> clock);
