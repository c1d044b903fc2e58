// Holders for a VARIANT and a PROPVARIANT: empty when made, cleared when they go, so
// that every return frees what a read put in them.
#pragma once

#include <windows.h>
#include <oleauto.h>
#include <propidl.h>

template <class Traits>
class UniqueValue {
public:
    using Type = typename Traits::Type;

    UniqueValue() { Traits::Init(&value_); }
    ~UniqueValue() { Traits::Clear(&value_); }
    UniqueValue(const UniqueValue&) = delete;
    UniqueValue& operator=(const UniqueValue&) = delete;

    // For out-parameters: clears what is held and hands out the slot.
    Type* put() {
        Traits::Clear(&value_);
        Traits::Init(&value_);
        return &value_;
    }
    Type* get() { return &value_; }
    const Type& operator*() const { return value_; }
    const Type* operator->() const { return &value_; }

private:
    Type value_;
};

struct VariantTraits {
    using Type = VARIANT;
    static void Init(Type* value) { VariantInit(value); }
    static void Clear(Type* value) { VariantClear(value); }
};

struct PropVariantTraits {
    using Type = PROPVARIANT;
    static void Init(Type* value) { PropVariantInit(value); }
    static void Clear(Type* value) { PropVariantClear(value); }
};

using UniqueVariant = UniqueValue<VariantTraits>;
using UniquePropVariant = UniqueValue<PropVariantTraits>;
