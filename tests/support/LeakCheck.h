// Checks that a test leaves the module's live-object count where it found it, and
// reads a COM object's reference count without changing it.
#pragma once

#include "ObjectCore.h"

#include <gtest/gtest.h>

class LeakCheckedTest : public testing::Test {
protected:
    void SetUp() override { objectsBefore_ = ActiveObjectCount; }
    void TearDown() override { EXPECT_EQ(ActiveObjectCount, objectsBefore_) << "live objects leaked or destroyed twice"; }

private:
    LONG objectsBefore_ = 0;
};

// The count after an AddRef/Release pair, that is, the count now.
inline ULONG RefCountOf(IUnknown* object) {
    object->AddRef();
    return object->Release();
}
