// An enumerator over a list that never changes while it lives, for the sink's pins and
// its preferred media types. The items belong to the owner, which the enumerator keeps
// alive; Traits::HandOut gives the caller its own reference to an item, or its own copy.
#pragma once

#include "ComObject.h"
#include "ComPtr.h"
#include "MediaTypeRecord.h"
#include "ObjectCore.h"

#include <new>
#include <vector>

template <class Interface, const IID& InterfaceId, class Traits>
class ListEnumerator final : public SingleInterfaceObject<Interface, InterfaceId>, public CCountedObject {
public:
    using Item = typename Traits::Item;
    using Stored = typename Traits::Stored;

    // The new object starts with a count of 1, and that reference belongs to the caller.
    static HRESULT Create(IUnknown* owner, std::vector<Stored> items, Interface** out) {
        if (out == nullptr) return E_POINTER;
        *out = new (std::nothrow) ListEnumerator(owner, std::move(items), 0);
        return *out != nullptr ? S_OK : E_OUTOFMEMORY;
    }

    // Hands out up to count items and moves past them. With three items and position 2, a request
    // for two gives one item, sets fetched to 1 and returns S_FALSE. A request for none returns
    // S_OK.
    HRESULT STDMETHODCALLTYPE Next(ULONG count, Item* items, ULONG* fetched) override {
        if (items == nullptr) return E_POINTER;
        // Only a request for one item may leave out the count of fetched items.
        if (fetched == nullptr && count != 1) return E_INVALIDARG;
        ULONG done = 0;
        while (done < count && position_ < items_.size()) {
            const HRESULT hr = Traits::HandOut(items_[position_], &items[done]);
            // The position stays on the item that failed, so the next call tries it again; the
            // caller sees S_FALSE and the items before it.
            if (FAILED(hr)) break;
            ++position_;
            ++done;
        }
        if (fetched != nullptr) *fetched = done;
        return done == count ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
        // Comparing with the remainder avoids an overflow in position_ + count. With three items
        // and position 1, Skip(2) moves to 3 and returns S_OK, while Skip(3) also ends at 3 but
        // returns S_FALSE.
        const size_t left = items_.size() - position_;
        if (count > left) {
            position_ = items_.size();
            return S_FALSE;
        }
        position_ += count;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Reset() override {
        position_ = 0;
        return S_OK;
    }
    // The clone starts at the current position, then moves independently. It shares the owner,
    // which keeps the items behind the copied pointers alive.
    HRESULT STDMETHODCALLTYPE Clone(Interface** out) override {
        if (out == nullptr) return E_POINTER;
        *out = new (std::nothrow) ListEnumerator(owner_.get(), items_, position_);
        return *out != nullptr ? S_OK : E_OUTOFMEMORY;
    }

private:
    ListEnumerator(IUnknown* owner, std::vector<Stored> items, size_t position)
        : SingleInterfaceObject<Interface, InterfaceId>(1), owner_(owner), items_(std::move(items)),
          position_(position) {}

    // The list holds plain pointers, so this reference is what keeps them valid.
    ComPtr<IUnknown> owner_;
    std::vector<Stored> items_;
    size_t position_;
};

struct PinListTraits {
    using Stored = IPin*;
    using Item = IPin*;
    static HRESULT HandOut(IPin* pin, IPin** out) { return HandOutInterface(pin, reinterpret_cast<void**>(out)); }
};
using SinkPinEnumerator = ListEnumerator<IEnumPins, IID_IEnumPins, PinListTraits>;

struct MediaTypeListTraits {
    using Stored = const AM_MEDIA_TYPE*;
    using Item = AM_MEDIA_TYPE*;
    static HRESULT HandOut(const AM_MEDIA_TYPE* type, AM_MEDIA_TYPE** out) {
        AM_MEDIA_TYPE* clone = CloneMediaType(type);
        // A clone whose format block differs in size from the source's is destroyed and reported
        // as lack of memory, so the caller never gets a type with part of its format missing.
        if (clone != nullptr && clone->cbFormat != type->cbFormat) {
            DestroyMediaType(clone);
            clone = nullptr;
        }
        *out = clone;
        return clone != nullptr ? S_OK : E_OUTOFMEMORY;
    }
};
using SinkMediaTypeEnumerator = ListEnumerator<IEnumMediaTypes, IID_IEnumMediaTypes, MediaTypeListTraits>;
