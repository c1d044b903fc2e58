/*
 * Tests how a source filter keeps its array of pins: lookup by position and by identifier,
 * detaching, and destruction. Each filter is made through FilterHolder, which notes the global
 * object count first and at the end expects the last reference to go and the count to be back at
 * that value. Positions start at 0 and identifiers at 1, so the pin at position 0 answers to "1".
 * Pins add their number to an optional vector when destroyed.
 */
#include "ComPtr.h"
#include "ObjectCore.h"
#include "TestSourceFilter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct FilterHolder {
    explicit FilterHolder(int pins, std::vector<int>* destroyed = nullptr)
        : objectsBefore(ActiveObjectCount), filter(TestSourceFilter::Create(pins, destroyed)) {}
    ~FilterHolder() {
        if (filter != nullptr) Release();
    }
    void Release() {
        EXPECT_EQ(filter->Filter()->Release(), 0u);
        // Null tells the destructor that a test has already released the filter.
        filter = nullptr;
        EXPECT_EQ(ActiveObjectCount, objectsBefore);
    }
    // Declared before filter so that it is initialised first; otherwise the count would already
    // include what Create adds.
    LONG objectsBefore;
    TestSourceFilter* filter;
};

std::wstring IdOf(IPin* pin) {
    LPWSTR id = nullptr;
    EXPECT_EQ(pin->QueryId(&id), S_OK);
    std::wstring text = id != nullptr ? id : L"";
    CoTaskMemFree(id);
    return text;
}

TEST(SourceFilter, OnePinIsFoundByPositionAndIdentifier) {
    FilterHolder holder(1);
    TestSourceFilter* filter = holder.filter;
    EXPECT_EQ(filter->CountPins(), 1);
    EXPECT_EQ(filter->PinAt(0), filter->Pin(0));
    EXPECT_EQ(filter->PinAt(1), nullptr);
    EXPECT_EQ(filter->PinAt(-1), nullptr);
    EXPECT_EQ(IdOf(filter->Pin(0)), L"1");
    EXPECT_EQ(filter->IndexOfPin(filter->Pin(0)), 0);
    EXPECT_EQ(filter->IndexOfPin(nullptr), -1);
    EXPECT_EQ(filter->Pin(0)->QueryId(nullptr), E_POINTER);
    EXPECT_EQ(filter->FindPin(L"1", nullptr), E_POINTER);
}

struct FindCase {
    const wchar_t* id;
    bool found;
};

class FindPinTest : public testing::TestWithParam<FindCase> {};

TEST_P(FindPinTest, ReadsIdentifiersAsDecimalNumbers) {
    FilterHolder holder(1);
    // A non-null start value, so that the null check in the failing cases proves FindPin cleared
    // the output itself.
    IPin* pin = reinterpret_cast<IPin*>(0x1);
    const HRESULT hr = holder.filter->FindPin(GetParam().id, &pin);
    if (GetParam().found) {
        EXPECT_EQ(hr, S_OK);
        EXPECT_EQ(pin, static_cast<IPin*>(holder.filter->Pin(0)));
        pin->Release();
    } else {
        EXPECT_EQ(hr, VFW_E_NOT_FOUND);
        EXPECT_EQ(pin, nullptr);
    }
}

// Leading blanks, a plus sign and trailing letters are accepted. Text without digits fails just as
// 0 and -1 do, and 2 lies past the single pin.
INSTANTIATE_TEST_SUITE_P(Identifiers, FindPinTest, testing::Values(
    FindCase{L"1", true}, FindCase{L"+1", true}, FindCase{L"  1", true}, FindCase{L"1abc", true},
    FindCase{L"", false}, FindCase{L"0", false}, FindCase{L"-1", false}, FindCase{L"abc", false},
    FindCase{L"2", false}));

TEST(SourceFilter, FoundPinCarriesAReferenceOnTheFilter) {
    FilterHolder holder(1);
    ComPtr<IPin> pin;
    ASSERT_EQ(holder.filter->FindPin(L"1", pin.put()), S_OK);
    // Three references: one from creation, one held through the found pin, one from this call,
    // which the next line gives back. pin is destroyed before holder, whose own release can then
    // reach 0.
    EXPECT_EQ(holder.filter->Filter()->AddRef(), 3u);
    holder.filter->Filter()->Release();
}

TEST(SourceFilter, DetachingKeepsTheOrderOfTheOthers) {
    std::vector<int> destroyed;
    FilterHolder holder(3, &destroyed);
    TestSourceFilter* filter = holder.filter;
    TestStreamPin* first = filter->Pin(0);
    TestStreamPin* middle = filter->Pin(1);
    TestStreamPin* last = filter->Pin(2);
    EXPECT_EQ(filter->DetachPin(middle), S_OK);
    EXPECT_EQ(filter->CountPins(), 2);
    EXPECT_EQ(filter->PinAt(0), first);
    EXPECT_EQ(filter->PinAt(1), last);
    EXPECT_EQ(IdOf(first), L"1");
    // The identifier follows the current position: last was "3" and becomes "2" once middle is
    // gone.
    EXPECT_EQ(IdOf(last), L"2");
    EXPECT_EQ(filter->DetachPin(middle), S_FALSE);
    LPWSTR id = nullptr;
    EXPECT_EQ(middle->QueryId(&id), VFW_E_NOT_FOUND);
    delete middle;
    EXPECT_EQ(destroyed, std::vector<int>{2});
}

TEST(SourceFilter, DetachingTheOnlyPinFreesTheArray) {
    FilterHolder holder(1);
    TestStreamPin* pin = holder.filter->Pin(0);
    EXPECT_EQ(holder.filter->DetachPin(pin), S_OK);
    EXPECT_EQ(holder.filter->StreamPins, nullptr);
    EXPECT_EQ(holder.filter->StreamPinCount, 0);
    EXPECT_EQ(holder.filter->DetachPin(pin), S_FALSE);
    delete pin;
}

TEST(SourceFilter, DestructionDeletesPinsFromTheLast) {
    std::vector<int> destroyed;
    FilterHolder holder(3, &destroyed);
    holder.Release();
    EXPECT_EQ(destroyed, (std::vector<int>{3, 2, 1}));
}

TEST(SourceFilter, IdentifiersBeyondThreeDigitsFitTheirBuffer) {
    FilterHolder holder(1000);
    IPin* pin = holder.filter->Pin(999);
    LPWSTR id = nullptr;
    ASSERT_EQ(pin->QueryId(&id), S_OK);
    EXPECT_STREQ(id, L"1000");
    IMalloc* taskAllocator = nullptr;
    ASSERT_EQ(CoGetMalloc(1, &taskAllocator), S_OK);
    // Four digits and the terminator make five wide characters, 10 bytes; the allocator may report
    // a larger block.
    EXPECT_GE(taskAllocator->GetSize(id), sizeof L"1000");
    taskAllocator->Release();
    CoTaskMemFree(id);
    EXPECT_EQ(IdOf(holder.filter->Pin(998)), L"999");
}

TEST(DecimalToWide, WritesSignedDecimalText) {
    WCHAR buffer[16];
    DecimalToWide(-42, buffer, 16);
    EXPECT_STREQ(buffer, L"-42");
    DecimalToWide(2147483647, buffer, 16);
    EXPECT_STREQ(buffer, L"2147483647");
}

}  // namespace
