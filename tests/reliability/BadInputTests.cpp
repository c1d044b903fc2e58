// Seeded random media types, each in guarded memory, through every entry point that
// takes a type from outside: no crash, no read past a block, and every answer a clear
// result code. The filter must still work normally afterwards.
#include "CaptureSink.h"
#include "FilterUnderTest.h"
#include "LeakCheck.h"
#include "RandomMediaTypes.h"
#include "TestSinkPin.h"

#include "HalcyraControl.h"
#include "PcmFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

constexpr unsigned Seed = 0x5EED0009;
constexpr int CasesPerEntryPoint = 5000;

// The filter, its pin, and two peers: the tool's sink, which takes only what it can
// write, and a test pin that takes whatever it is offered, so that a bad type gets as
// far into the filter as it can.
struct BadInputTarget {
    FilterUnderTest source;
    ComPtr<IBaseFilter> filter;
    ComPtr<IPin> pin;
    ComPtr<IAMStreamConfig> config;
    ComPtr<CaptureSink> strictSink;
    TestSinkPin lenientSink;

    // A connection that a bad type was allowed to make is undone before the next.
    void Disconnect() {
        pin->Disconnect();
        strictSink->Input().Disconnect();
        lenientSink.Disconnect();
    }
};

struct EntryPoint {
    const char* Name;
    HRESULT (*Call)(BadInputTarget& target, AM_MEDIA_TYPE* type);
    std::vector<HRESULT> ClearCodes;
};

void PrintTo(const EntryPoint& entry, std::ostream* out) { *out << entry.Name; }

const EntryPoint EntryPoints[] = {
    {"SetFormat", [](BadInputTarget& t, AM_MEDIA_TYPE* type) { return t.config->SetFormat(type); },
     {S_OK, E_INVALIDARG, E_NOTIMPL, E_POINTER, E_OUTOFMEMORY, VFW_E_INVALIDMEDIATYPE, VFW_E_TYPE_NOT_ACCEPTED}},
    {"QueryAccept", [](BadInputTarget& t, AM_MEDIA_TYPE* type) { return t.pin->QueryAccept(type); }, {S_OK, S_FALSE}},
    {"ReceiveConnection",
     [](BadInputTarget& t, AM_MEDIA_TYPE* type) { return t.pin->ReceiveConnection(&t.lenientSink, type); },
     {S_OK, E_POINTER, E_FAIL, E_OUTOFMEMORY, VFW_E_TYPE_NOT_ACCEPTED, VFW_E_INVALIDMEDIATYPE}},
    {"Connect to the tool's sink",
     [](BadInputTarget& t, AM_MEDIA_TYPE* type) { return t.pin->Connect(&t.strictSink->Input(), type); },
     {S_OK, E_FAIL, E_OUTOFMEMORY, VFW_E_TYPE_NOT_ACCEPTED, VFW_E_NO_ACCEPTABLE_TYPES, VFW_E_INVALIDMEDIATYPE}},
    {"Connect to a pin that takes anything",
     [](BadInputTarget& t, AM_MEDIA_TYPE* type) { return t.pin->Connect(&t.lenientSink, type); },
     {S_OK, E_FAIL, E_OUTOFMEMORY, VFW_E_TYPE_NOT_ACCEPTED, VFW_E_NO_ACCEPTABLE_TYPES, VFW_E_INVALIDMEDIATYPE}},
};

class BadInput : public LeakCheckedTest, public testing::WithParamInterface<EntryPoint> {
protected:
    void SetUp() override {
        LeakCheckedTest::SetUp();
        ASSERT_EQ(target_.source.Create(FilterOrigin::Linked, &target_.filter), S_OK);
        ComPtr<IEnumPins> pins;
        ASSERT_EQ(target_.filter->EnumPins(pins.put()), S_OK);
        ASSERT_EQ(pins->Next(1, target_.pin.put(), nullptr), S_OK);
        ASSERT_EQ(target_.filter.query(IID_IAMStreamConfig, &target_.config), S_OK);
        ASSERT_EQ(CaptureSink::Create(target_.strictSink.put()), S_OK);
    }

    void TearDown() override {
        target_.Disconnect();
        target_.config.reset();
        target_.pin.reset();
        target_.filter.reset();
        target_.strictSink.reset();
        EXPECT_EQ(target_.lenientSink.refCount, 1);
        LeakCheckedTest::TearDown();
    }

    BadInputTarget target_;
};

TEST_P(BadInput, EveryTypeGetsAClearAnswerAndTheFilterStillWorks) {
    const EntryPoint& entry = GetParam();
    RandomMediaTypes types(Seed);
    int accepted = 0;
    for (int i = 0; i < CasesPerEntryPoint; ++i) {
        const std::unique_ptr<GuardedMediaType> type = types.Next();
        const std::string described = std::string(entry.Name) + ", case " + std::to_string(i) + ": " + type->Described();
        NameGuardedCase(described);
        const HRESULT hr = entry.Call(target_, type->get());
        EXPECT_NE(std::find(entry.ClearCodes.begin(), entry.ClearCodes.end(), hr), entry.ClearCodes.end())
            << described << " gave 0x" << std::hex << static_cast<unsigned long>(hr);
        if (hr == S_OK) ++accepted;
        target_.Disconnect();
    }
    NameGuardedCase("after the random types");
    EXPECT_GT(accepted, 0) << "no type got through; the cases test nothing past the first check";

    CMediaTypeRecord standard;
    ASSERT_EQ(BuildPcmMediaType(48000, 2, 16, &standard), S_OK);
    EXPECT_EQ(target_.config->SetFormat(&standard), S_OK);
    AM_MEDIA_TYPE* current = nullptr;
    ASSERT_EQ(target_.config->GetFormat(&current), S_OK);
    EXPECT_TRUE(standard == *current);
    DestroyMediaType(current);
    EXPECT_EQ(target_.pin->Connect(&target_.strictSink->Input(), nullptr), S_OK);
}

INSTANTIATE_TEST_SUITE_P(Reliability, BadInput, testing::ValuesIn(EntryPoints));

TEST(GuardedBytes, TheByteAfterABlockCannotBeRead) {
    NameGuardedCase("the guard's own check, which faults on purpose");
    for (const size_t size : {size_t{0}, size_t{18}, size_t{40}, size_t{4096}}) {
        const GuardedBytes block(size);
        ASSERT_NE(block.get(), nullptr);
        if (size != 0) {
            EXPECT_FALSE(IsBadReadPtr(block.get(), size)) << size;
        }
        EXPECT_TRUE(IsBadReadPtr(block.get() + size, 1)) << size;
    }
}

}  // namespace
