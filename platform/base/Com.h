// The COM base of the phone's object interfaces: interface identifiers,
// IUnknown with its reference counting, and ComPtr, the RAII holder of one
// reference.
//
// Objects handed out by the platform start with one reference that belongs to
// the caller; Release gives it back and the object ends with its last
// reference. Reference counts are thread-safe.
#pragma once

#include <atomic>
#include <compare>
#include <cstdint>
#include <utility>

#include "platform/base/WinTypes.h"

#pragma GCC visibility push(default)  // the interface libquill_platform.so exports

// A 128-bit interface or class identifier.
struct GUID {
    std::uint32_t Data1 = 0;
    std::uint16_t Data2 = 0;
    std::uint16_t Data3 = 0;
    std::uint8_t Data4[8] = {};

    friend constexpr bool operator==(const GUID& a, const GUID& b) {
        if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
        for (int i = 0; i < 8; ++i) {
            if (a.Data4[i] != b.Data4[i]) return false;
        }
        return true;
    }
};

using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000,
                                     {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// The root of every interface. Methods keep the phone's order.
class IUnknown {
public:
    static constexpr IID kIid = IID_IUnknown;

    // Sets *object to this object seen as interface `iid` (with a new
    // reference) and returns S_OK, or sets it to null and returns
    // E_NOINTERFACE.
    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
    // Adds a reference; returns the new count.
    virtual ULONG AddRef() = 0;
    // Gives a reference back; the object is destroyed with its last one.
    // Returns the new count.
    virtual ULONG Release() = 0;

protected:
    virtual ~IUnknown() = default;
};

// The IUnknown of a class that implements the one interface `Interface`
// (which names its identifier as Interface::kIid): QueryInterface answers
// IUnknown and that interface only (E_NOINTERFACE and null for any other,
// E_INVALIDARG for a null out pointer, as the system's own COM classes
// answer it, where COM's own objects answer E_POINTER); the object starts
// with one reference, the creator's, and deletes itself at its last
// Release. Reference counts are thread-safe.
template <class Interface>
class ComObject : public Interface {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) return E_INVALIDARG;
        if (iid == IID_IUnknown || iid == Interface::kIid) {
            *object = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override {
        LONG count = ++references_;
        CountChanged(count);
        return static_cast<ULONG>(count);
    }
    ULONG Release() override {
        LONG count = --references_;
        CountChanged(count);
        if (count == 0) delete this;
        return static_cast<ULONG>(count);
    }

protected:
    ComObject() = default;
    ~ComObject() override = default;
    // Told the new count after every AddRef and Release (0 just before the
    // object is deleted); does nothing unless a class watches its count.
    virtual void CountChanged(LONG /*count*/) {}

private:
    std::atomic<LONG> references_{1};
};

// Holds one reference to a COM object and gives it back when destroyed.
// Move-only in spirit, copyable where a second reference is wanted (a copy
// adds a reference).
template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    // Takes over a reference the caller already owns (no AddRef).
    static ComPtr Adopt(T* object) {
        ComPtr held;
        held.object_ = object;
        return held;
    }
    // Shares an object: adds a reference.
    static ComPtr Share(T* object) {
        if (object != nullptr) object->AddRef();
        return Adopt(object);
    }
    ComPtr(const ComPtr& other) : object_(other.object_) {
        if (object_ != nullptr) object_->AddRef();
    }
    ComPtr(ComPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    ComPtr& operator=(ComPtr other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    ~ComPtr() { Reset(); }

    T* Get() const { return object_; }
    T* operator->() const { return object_; }
    T& operator*() const { return *object_; }
    explicit operator bool() const { return object_ != nullptr; }

    // Releases the held reference and returns the address for an out
    // parameter (`session->OpenMsgStore(..., store.Put())`).
    T** Put() {
        Reset();
        return &object_;
    }
    void Reset() {
        if (object_ != nullptr) std::exchange(object_, nullptr)->Release();
    }
    // Hands the reference to the caller, who must Release it.
    T* Detach() { return std::exchange(object_, nullptr); }

    // The same object seen as interface U (U::kIid), or null when it is not one.
    template <class U>
    ComPtr<U> As() const {
        ComPtr<U> other;
        if (object_ != nullptr) {
            void* found = nullptr;
            if (SUCCEEDED(object_->QueryInterface(U::kIid, &found))) {
                other = ComPtr<U>::Adopt(static_cast<U*>(found));
            }
        }
        return other;
    }

private:
    T* object_ = nullptr;
};

// The COM runtime of a thread. On the device it holds no state; the calls
// exist so that programs start and end COM as on the phone, and so that a
// failing start can be tested (failure injection "CoInitializeEx").
HRESULT CoInitializeEx(void* reserved, DWORD coInit);
void CoUninitialize();

#pragma GCC visibility pop
