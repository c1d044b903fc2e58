// Owning holder of one COM reference. Ownership shows in the type, and every early
// return releases what it holds.
#pragma once

#include <unknwn.h>
#include <utility>

template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    // Adds a reference: the holder shares the caller's pointer.
    explicit ComPtr(T* p) : ptr_(p) { if (ptr_) ptr_->AddRef(); }
    ComPtr(const ComPtr& other) : ComPtr(other.ptr_) {}
    ComPtr(ComPtr&& other) noexcept : ptr_(other.detach()) {}
    ~ComPtr() { reset(); }

    ComPtr& operator=(const ComPtr& other) {
        ComPtr(other).swap(*this);
        return *this;
    }
    ComPtr& operator=(ComPtr&& other) noexcept {
        ComPtr(std::move(other)).swap(*this);
        return *this;
    }

    T* get() const { return ptr_; }
    T* operator->() const { return ptr_; }
    explicit operator bool() const { return ptr_ != nullptr; }

    // For out-parameters: releases what is held and hands out the slot.
    T** put() {
        reset();
        return &ptr_;
    }
    void** put_void() { return reinterpret_cast<void**>(put()); }

    // Takes over a reference without adding one.
    void attach(T* p) {
        reset();
        ptr_ = p;
    }
    // Gives up the reference without releasing it.
    T* detach() { return std::exchange(ptr_, nullptr); }

    void reset() {
        if (T* p = std::exchange(ptr_, nullptr)) p->Release();
    }
    void swap(ComPtr& other) noexcept { std::swap(ptr_, other.ptr_); }

    template <class U>
    HRESULT query(REFIID iid, ComPtr<U>* out) const {
        return ptr_->QueryInterface(iid, out->put_void());
    }

private:
    T* ptr_ = nullptr;
};
