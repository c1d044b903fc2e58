#include "TestDevices.h"

#include "RecordingDevice.h"

#include <gtest/gtest.h>

ComPtr<IRecordingDevice> NewDevice(std::shared_ptr<PacingClock> clock) {
    ComPtr<IRecordingDevice> device;
    EXPECT_EQ(CreateDeviceWithClock(CLSID_VNRecordingDevice, nullptr, 0, IID_IRecordingDevice, device.put_void(),
                                    std::move(clock)),
              VNINTRFC_OK);
    return device;
}

std::vector<BYTE> ReadAvailable(IRecordingDevice* device) {
    // The lock is held from GetAvailable to Read, so the count and the bytes belong together.
    EXPECT_EQ(device->Lock(), S_OK);
    UINT32 available = 0;
    EXPECT_EQ(device->GetAvailable(&available), S_OK);
    std::vector<BYTE> bytes(available);
    UINT32 read = 0;
    EXPECT_EQ(device->Read(bytes.data(), available, 0, &read), S_OK);
    EXPECT_EQ(device->Unlock(), S_OK);
    bytes.resize(read);
    return bytes;
}

VNRECORDINGSTATISTICS Statistics(IRecordingDevice* device) {
    VNRECORDINGSTATISTICS statistics{};
    EXPECT_EQ(device->GetStatistics(&statistics), S_OK);
    return statistics;
}

VNSTREAMPOSITION StreamPosition(IRecordingDevice* device) {
    VNSTREAMPOSITION position{};
    position.Size = sizeof position;
    ComPtr<IRecordingPosition> positions;
    EXPECT_EQ(device->QueryInterface(IID_IRecordingPosition, positions.put_void()), S_OK);
    if (positions) {
        EXPECT_EQ(positions->GetStreamPosition(&position), S_OK);
    }
    return position;
}

UINT32 State(IRecordingDevice* device) {
    UINT32 state = 99;
    EXPECT_EQ(device->GetState(&state), S_OK);
    return state;
}

// The lowest byte comes first: 34 12 00 00 gives 0x1234. At most 8 bytes are used, because a
// further shift would exceed the 64 bits of the result; shorter frames hold only the counter's low
// part.
UINT64 CounterOf(const BYTE* frame, UINT32 frameBytes) {
    UINT64 value = 0;
    for (UINT32 byte = 0; byte < frameBytes && byte < 8; ++byte) value |= static_cast<UINT64>(frame[byte]) << (8 * byte);
    return value;
}
