// A capture filter made by its creation function, its pin and a test sink, released at
// the end with the module's object count checked; and the recording device library's
// counter signal, whose frame i carries the number i, as the device to read.
#pragma once

#include "CaptureDeviceFilter.h"
#include "CaptureDeviceStream.h"
#include "CaseName.h"
#include "HalcyraStream.h"
#include "OsprelFilter.h"
#include "ScriptedDevice.h"
#include "TestSinkPin.h"
#include "Timing.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

// A call run on a thread of its own, joined when this goes; a test that finds it stuck
// unblocks it before that.
class BackgroundCall {
public:
    explicit BackgroundCall(std::function<void()> call);
    ~BackgroundCall();
    BackgroundCall(const BackgroundCall&) = delete;
    BackgroundCall& operator=(const BackgroundCall&) = delete;

    bool ReturnedWithin(DWORD timeoutMs);

private:
    UniqueHandle returned_;
    std::thread thread_;
};

// The test signal's settings for the next Open: the counter, as fast as it is read.
void UseCounterSignal(DWORD sampleRate = 48000, WORD channels = 2, WORD bitsPerSample = 16);
// Whether bytes are frames first..first+n-1 of the counter signal.
testing::AssertionResult IsCounterRun(const std::vector<BYTE>& bytes, UINT64 firstFrame, UINT32 frameBytes);
// All received bytes, in order.
std::vector<BYTE> Concatenate(const std::vector<TestSinkPin::Received>& samples);
// A PCM type with a plain wave format block.
void MakePcmType(CMediaTypeRecord* type, DWORD sampleRate, WORD channels, WORD bitsPerSample);
// GetFormat's answer, owned.
CMediaTypeRecord ReportedFormat(CHalcyraStream* pin);
// An audio type with an extensible wave format block of that sample format.
void MakeExtensibleType(CMediaTypeRecord* type, DWORD sampleRate, WORD channels, WORD bitsPerSample, DWORD mask,
                        const GUID& subFormat = KSDATAFORMAT_SUBTYPE_PCM);

// A capture-device filter made by its creation function, with one reference for the
// test, and its pin.
void MakeCaptureDevice(CCaptureDeviceFilter** filter, CCaptureDeviceStream** pin);

class CaptureTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    IBaseFilter* Filter() { return static_cast<IBaseFilter*>(filter); }
    void Connect();
    // The counter signal, attached and enabled.
    void AttachCounterSignal();
    // The double as the pin's device, enabled; the pin holds a reference.
    void UseDevice(ScriptedDevice* device);
    // Runs Stop on another thread; if it does not return, opens the device's wait and
    // stall so that the test can end, and fails.
    testing::AssertionResult StopWithin(DWORD timeoutMs);
    bool WaitForSilenceOff(DWORD timeoutMs);

    LONG objectsBefore = 0;
    COsprelFilter* filter = nullptr;
    CHalcyraStream* pin = nullptr;
    ScriptedDevice device;
    TestSinkPin sink;
};
