/*
 * Measures upper bounds to compare the filter with: a bare copy, the signal generator alone, and
 * the platform allocator's sample cycle filled by either one. Each measurement repeats its round
 * until the requested time is over and converts the rounds and the time really elapsed into a
 * rate. The two allocator measurements share RunAllocatorLoop and differ only in the fill they
 * pass in.
 */
#include "ReferenceLoops.h"

#include "ComPtr.h"
#include "DeviceLibraryClient.h"
#include "RecordingDeviceHolder.h"
#include "Results.h"
#include "ReferenceTime.h"
#include "Timing.h"

#include <cstring>
#include <vector>

namespace {

// Through a volatile pointer the compiler can neither inline the copy nor drop it.
void* (*volatile CopyBytes)(void*, const void*, size_t) = std::memcpy;
// Receives one copied byte at the end of MeasureMemcpy; a volatile store has to be carried out, so
// the copied data counts as used.
volatile BYTE CopiedByte;

// Checking the clock costs more than one short copy: look at it every so many rounds.
constexpr int RoundsPerClockCheck = 64;

// Fills the buffer with a varying pattern (1, 8, 15 and so on, wrapping at 256), which also
// touches its pages before the timing starts.
std::vector<BYTE> SourceBuffer(long bytes) {
    std::vector<BYTE> source(static_cast<size_t>(bytes));
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<BYTE>(i * 7 + 1);
    return source;
}

// 6400 rounds of 4096 bytes in 2 seconds give 3200 samples and 13107200 bytes per second. Without
// a positive time the rate is returned as constructed, which avoids a division by zero.
ReferenceRate RateOf(long long rounds, long bufferBytes, INT64 elapsed) {
    ReferenceRate rate;
    const double seconds = SecondsOf(elapsed);
    if (seconds <= 0) return rate;
    rate.SamplesPerSecond = static_cast<double>(rounds) / seconds;
    rate.BytesPerSecond = rate.SamplesPerSecond * bufferBytes;
    return rate;
}

// As many buffers in turn as the allocator holds, as the samples would be.
size_t BufferCount(const ALLOCATOR_PROPERTIES& properties) {
    return properties.cBuffers > 0 ? static_cast<size_t>(properties.cBuffers) : 1;
}

}  // namespace

namespace {

// The floor's loop: take a sample, fill it, stamp it, release it.
template <class Fill>
HRESULT RunAllocatorLoop(const ALLOCATOR_PROPERTIES& properties, double seconds, Fill fill, ReferenceRate* rate) {
    ComPtr<IMemAllocator> allocator;
    RETURN_IF_FAILED(CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                                      allocator.put_void()));
    // SetProperties takes a non-const pointer, hence the copy of the caller's properties.
    ALLOCATOR_PROPERTIES request = properties;
    ALLOCATOR_PROPERTIES granted = {};
    RETURN_IF_FAILED(allocator->SetProperties(&request, &granted));
    RETURN_IF_FAILED(allocator->Commit());
    const REFERENCE_TIME duration = 500000;
    const INT64 start = PerformanceTimeNow();
    const INT64 end = start + static_cast<INT64>(seconds * kTicksPerSecond);
    long long rounds = 0;
    HRESULT hr = S_OK;
    INT64 now = start;
    while (SUCCEEDED(hr) && now < end) {
        ComPtr<IMediaSample> sample;
        hr = allocator->GetBuffer(sample.put(), nullptr, nullptr, 0);
        if (FAILED(hr)) break;
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        // A failing fill ends the loop at its next condition check, and the error is returned
        // after the Decommit below.
        hr = fill(data);
        sample->SetActualDataLength(properties.cbBuffer);
        // Stamps follow one another without gaps, 50 ms each whatever the buffer size: round 3
        // runs from 1500000 to 2000000.
        REFERENCE_TIME sampleStart = rounds * duration;
        REFERENCE_TIME sampleEnd = sampleStart + duration;
        sample->SetTime(&sampleStart, &sampleEnd);
        ++rounds;
        if (rounds % RoundsPerClockCheck == 0) now = PerformanceTimeNow();
    }
    // The clock is read again because the loop looks at it only every 64 rounds and so can run
    // past its end; dividing by the requested time would overstate the rate.
    const INT64 elapsed = PerformanceTimeNow() - start;
    allocator->Decommit();
    // Comes after Decommit so that a failed run decommits the allocator too, and leaves *rate
    // untouched.
    RETURN_IF_FAILED(hr);
    *rate = RateOf(rounds, properties.cbBuffer, elapsed);
    return S_OK;
}

}  // namespace

// The source is built before the loop starts, so only the copy into the sample is timed on top of
// the allocator's work.
HRESULT MeasureAllocatorFloor(const ALLOCATOR_PROPERTIES& properties, double seconds, ReferenceRate* rate) {
    const std::vector<BYTE> source = SourceBuffer(properties.cbBuffer);
    return RunAllocatorLoop(
        properties, seconds,
        [&source](BYTE* data) {
            CopyBytes(data, source.data(), source.size());
            return S_OK;
        },
        rate);
}

// cbBuffer must be at least 1, because the last byte of the targets is read at the end.
ReferenceRate MeasureMemcpy(const ALLOCATOR_PROPERTIES& properties, double seconds) {
    const std::vector<BYTE> source = SourceBuffer(properties.cbBuffer);
    const size_t buffers = BufferCount(properties);
    std::vector<BYTE> targets(buffers * source.size());
    const INT64 start = PerformanceTimeNow();
    const INT64 end = start + static_cast<INT64>(seconds * kTicksPerSecond);
    long long rounds = 0;
    for (INT64 now = start; now < end; now = PerformanceTimeNow()) {
        for (int i = 0; i < RoundsPerClockCheck; ++i, ++rounds) {
            // Takes the targets in rotation: with 6 buffers, round 7 writes buffer 1 again.
            CopyBytes(&targets[(rounds % buffers) * source.size()], source.data(), source.size());
        }
    }
    const INT64 elapsed = PerformanceTimeNow() - start;
    CopiedByte = targets[targets.size() - 1];
    return RateOf(rounds, properties.cbBuffer, elapsed);
}

namespace {

// The unpaced signal at the given format, from a device of the library with nothing of
// the filter around it.
HRESULT OpenUnpacedSignal(const TestSignalSettings& signal, RecordingDeviceHolder* device) {
    // Works on a copy, so the caller's settings keep their pacing. They are applied before the
    // device is opened because Open itself is given only the kind of source, not the format.
    TestSignalSettings unpaced = signal;
    unpaced.Paced = false;
    ApplyTestSignalSettings(unpaced);
    RETURN_IF_FAILED(CreateDeviceBesideThisModule(device->put()));
    return device->get()->Open(0, 0, VN_SOURCE_TEST_SIGNAL);
}

// Turns a short read into an error; otherwise the rate, which counts whole buffers, would include
// bytes that were never delivered.
HRESULT ReadWhole(IRecordingDevice* device, BYTE* data, UINT32 bytes) {
    UINT32 read = 0;
    RETURN_IF_FAILED(device->Read(data, bytes, 0, &read));
    return read == bytes ? S_OK : E_UNEXPECTED;
}

}  // namespace

// Has the same rotation of targets and the same clock interval as MeasureMemcpy, so the two rates
// differ by how the bytes are produced. Opening the device is not timed, and the first failed read
// ends the measurement without setting *rate.
HRESULT MeasureGenerator(const TestSignalSettings& signal, const ALLOCATOR_PROPERTIES& properties, double seconds,
                         ReferenceRate* rate) {
    RecordingDeviceHolder device;
    RETURN_IF_FAILED(OpenUnpacedSignal(signal, &device));
    const auto bytes = static_cast<UINT32>(properties.cbBuffer);
    const size_t buffers = BufferCount(properties);
    std::vector<BYTE> targets(buffers * bytes);
    const INT64 start = PerformanceTimeNow();
    const INT64 end = start + static_cast<INT64>(seconds * kTicksPerSecond);
    long long rounds = 0;
    for (INT64 now = start; now < end; now = PerformanceTimeNow()) {
        for (int i = 0; i < RoundsPerClockCheck; ++i, ++rounds) {
            RETURN_IF_FAILED(ReadWhole(device.get(), &targets[(rounds % buffers) * bytes], bytes));
        }
    }
    *rate = RateOf(rounds, properties.cbBuffer, PerformanceTimeNow() - start);
    return S_OK;
}

HRESULT MeasureFloorWithGenerator(const TestSignalSettings& signal, const ALLOCATOR_PROPERTIES& properties,
                                  double seconds, ReferenceRate* rate) {
    RecordingDeviceHolder device;
    RETURN_IF_FAILED(OpenUnpacedSignal(signal, &device));
    IRecordingDevice* const source = device.get();
    const auto bytes = static_cast<UINT32>(properties.cbBuffer);
    // The lambda holds a plain pointer, which stays valid because the loop finishes before device
    // goes out of scope.
    return RunAllocatorLoop(
        properties, seconds, [source, bytes](BYTE* data) { return ReadWhole(source, data, bytes); }, rate);
}
