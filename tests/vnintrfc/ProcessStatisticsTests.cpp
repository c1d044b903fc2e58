// The sums of every device of the process, read through the library's second export
// as a host reads them that does not hold the devices.
#include "LoadedLibrary.h"
#include "Results.h"
#include "ScopedSettings.h"
#include "TestDevices.h"
#include "Timing.h"

#include <gtest/gtest.h>

#include <cstddef>

#include <array>

namespace {

using Counters = std::array<UINT64, 9>;

Counters CountersOf(const VNRECORDINGSTATISTICS& s) {
    return {s.FramesCaptured, s.FramesRead, s.OverrunFrames, s.FramesFlushed, s.Overruns,
            s.Discontinuities, s.SilentPackets, s.DeviceLosses, s.Reopens};
}

class ProcessStatistics : public testing::Test {
protected:
    void SetUp() override { ASSERT_NE(totals_, nullptr); }

    Counters Totals() {
        VNRECORDINGSTATISTICS statistics{};
        EXPECT_EQ(totals_(&statistics), S_OK);
        EXPECT_EQ(statistics.Reserved, 0u);
        return CountersOf(statistics);
    }

    LoadedLibrary library;
    PFN_VNGETPROCESSSTATISTICS totals_ = library.ProcessStatisticsEntry();
    PFN_VNGETPROCESSSTATISTICSEX totalsEx_ = library.ProcessStatisticsExEntry();
    PFN_VNGETPROCESSLOSS loss_ = library.ProcessLossEntry();
};

TEST_F(ProcessStatistics, AreExportedUndecoratedAndRefuseANullPointer) {
    EXPECT_EQ(GetProcAddress(library.Module(), "VNGetProcessStatistics@4"), nullptr);
    EXPECT_EQ(GetProcAddress(library.Module(), "_VNGetProcessStatistics@4"), nullptr);
    EXPECT_EQ(totals_(nullptr), E_POINTER);
}

// The records that carry their size: a caller that knows a later, larger version is
// answered with this one, a caller with too small a record is refused.
TEST_F(ProcessStatistics, TheLossRecordsAreExportedUndecoratedAndCheckTheirSize) {
    ASSERT_NE(totalsEx_, nullptr);
    ASSERT_NE(loss_, nullptr);
    EXPECT_EQ(GetProcAddress(library.Module(), "VNGetProcessStatisticsEx@4"), nullptr);
    EXPECT_EQ(GetProcAddress(library.Module(), "VNGetProcessLoss@8"), nullptr);
    EXPECT_EQ(totalsEx_(nullptr), E_POINTER);
    EXPECT_EQ(loss_(0, nullptr), E_POINTER);

    struct Later {
        VNRECORDINGSTATISTICSEX Known;
        UINT64 Unknown;
    } later{};
    later.Known.Size = sizeof later;
    later.Unknown = 7;
    ASSERT_EQ(totalsEx_(&later.Known), S_OK);
    EXPECT_EQ(later.Known.Size, sizeof(VNRECORDINGSTATISTICSEX));
    EXPECT_EQ(later.Unknown, 7u);
    EXPECT_EQ(later.Known.Reserved, 0u);
    EXPECT_EQ(CountersOf(later.Known.Counters), Totals());

    // The first version of the record ended before StaleFrames.
    const UINT32 firstVersion = offsetof(VNRECORDINGSTATISTICSEX, StaleFrames);
    VNRECORDINGSTATISTICSEX earlier{};
    earlier.Size = sizeof earlier - 1;
    earlier.StaleFrames = 7;
    ASSERT_EQ(totalsEx_(&earlier), S_OK);
    EXPECT_EQ(earlier.Size, firstVersion);
    EXPECT_EQ(earlier.StaleFrames, 7u);
    VNRECORDINGSTATISTICSEX small{};
    small.Size = firstVersion - 1;
    EXPECT_EQ(totalsEx_(&small), E_INVALIDARG);
    VNDEVICELOSS loss{};
    loss.Size = sizeof loss;
    EXPECT_EQ(loss_(later.Known.Counters.DeviceLosses, &loss), HResultFromWin32(ERROR_NO_MORE_ITEMS));
}

// One device is read and flushed, the other falls behind; both are closed and released
// before the sums are read, and the sums still hold what each of them counted.
TEST_F(ProcessStatistics, SumEveryDeviceSinceTheLibraryLoadedReleasedOnesIncluded) {
    ScopedVariable signal(VN_ENV_SIGNAL, VN_SIGNAL_COUNTER);
    ScopedVariable buffer(VN_ENV_BUFFER_MS, L"20");
    const Counters before = Totals();
    Counters behind{}, read{};
    {
        ComPtr<IRecordingDevice> slow = NewLibraryDevice(library);
        ComPtr<IRecordingDevice> reader = NewLibraryDevice(library);
        ASSERT_TRUE(slow && reader);
        ASSERT_EQ(slow->Open(0, 0, VN_SOURCE_TEST_SIGNAL), S_OK);
        ASSERT_EQ(reader->Open(0, 0, VN_SOURCE_TEST_SIGNAL), S_OK);
        ASSERT_EQ(reader->WaitForData(1, kHangGuardMs), S_OK);
        EXPECT_FALSE(ReadAvailable(reader.get()).empty());
        ASSERT_EQ(reader->WaitForData(1, kHangGuardMs), S_OK);
        ASSERT_EQ(reader->Flush(), S_OK);
        // Nobody reads the slow one: its ring of two periods soon drops its oldest frames.
        const DWORD start = GetTickCount();
        while (Statistics(slow.get()).Overruns == 0 && GetTickCount() - start < kHangGuardMs) Sleep(10);
        ASSERT_EQ(slow->Close(), S_OK);
        ASSERT_EQ(reader->Close(), S_OK);
        behind = CountersOf(Statistics(slow.get()));
        read = CountersOf(Statistics(reader.get()));
    }
    EXPECT_GT(behind[4], 0u) << "the slow device never overran";
    EXPECT_GT(read[1], 0u);
    const Counters after = Totals();
    for (size_t field = 0; field < after.size(); ++field) {
        EXPECT_EQ(after[field] - before[field], behind[field] + read[field]) << "counter " << field;
    }
}

}  // namespace
