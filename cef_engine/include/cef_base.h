// The root of every engine object: thread-safe reference counting.
#ifndef CEF_INCLUDE_CEF_BASE_H_
#define CEF_INCLUDE_CEF_BASE_H_

#include <atomic>
#include <cstdint>

#include "include/internal/cef_ptr.h"
#include "include/internal/cef_string.h"
#include "include/internal/cef_types.h"

// Every engine interface derives virtually from CefBase, so an object that
// implements several interfaces still has one reference count.
class CefBase {
public:
    // Takes one more reference.
    virtual void AddRef() const = 0;
    // Drops one reference; destroys the object and returns true when it was the last.
    virtual bool Release() const = 0;
    // True when exactly one reference is held.
    virtual bool HasOneRef() const = 0;

protected:
    virtual ~CefBase() {}
};

// Atomic reference count used by IMPLEMENT_REFCOUNTING.
class CefRefCount {
public:
    CefRefCount() : ref_count_(0) {}
    CefRefCount(const CefRefCount &) = delete;
    CefRefCount &operator=(const CefRefCount &) = delete;

    void AddRef() const { ref_count_.fetch_add(1, std::memory_order_relaxed); }
    // True when the count reached zero.
    bool Release() const { return ref_count_.fetch_sub(1, std::memory_order_acq_rel) == 1; }
    bool HasOneRef() const { return ref_count_.load(std::memory_order_acquire) == 1; }

private:
    mutable std::atomic<int32_t> ref_count_;
};

// Implements AddRef, Release and HasOneRef for ClassName with one atomic count.
#define IMPLEMENT_REFCOUNTING(ClassName)                 \
public:                                                  \
    void AddRef() const override {                       \
        ref_count_.AddRef();                             \
    }                                                    \
    bool Release() const override {                      \
        if (ref_count_.Release()) {                      \
            delete static_cast<const ClassName *>(this); \
            return true;                                 \
        }                                                \
        return false;                                    \
    }                                                    \
    bool HasOneRef() const override {                    \
        return ref_count_.HasOneRef();                   \
    }                                                    \
                                                         \
private:                                                 \
    CefRefCount ref_count_

#ifndef DISALLOW_COPY_AND_ASSIGN
#define DISALLOW_COPY_AND_ASSIGN(TypeName) \
    TypeName(const TypeName &) = delete;   \
    TypeName &operator=(const TypeName &) = delete
#endif

#endif  // CEF_INCLUDE_CEF_BASE_H_
