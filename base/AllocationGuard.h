// The one place where a failed allocation becomes a result: a COM method or an export
// lets no exception out, so the part of it that may allocate runs inside this guard.
#pragma once

#include <windows.h>

#include <new>
#include <utility>

// The call's result, or outOfMemory when an allocation in it failed.
template <class Call, class Result>
Result GuardAllocation(Call&& call, Result outOfMemory) noexcept {
    try {
        return std::forward<Call>(call)();
    } catch (const std::bad_alloc&) {
        return outOfMemory;
    }
}

template <class Call>
HRESULT GuardAllocation(Call&& call) noexcept {
    return GuardAllocation(std::forward<Call>(call), E_OUTOFMEMORY);
}
