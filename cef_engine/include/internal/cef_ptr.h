// Counted reference to an engine object: AddRef on taking, Release on letting go.
#ifndef CEF_INCLUDE_INTERNAL_CEF_PTR_H_
#define CEF_INCLUDE_INTERNAL_CEF_PTR_H_

#include <utility>

template <class T>
class CefRefPtr {
public:
    typedef T element_type;

    CefRefPtr() : ptr_(nullptr) {}
    // Adds a reference of its own and leaves the caller's untouched; null is allowed and counts
    // nothing.
    CefRefPtr(T *p) : ptr_(p) {
        if (ptr_)
            ptr_->AddRef();
    }
    CefRefPtr(const CefRefPtr &r) : CefRefPtr(r.ptr_) {}
    template <typename U>
    CefRefPtr(const CefRefPtr<U> &r) : CefRefPtr(r.get()) {}
    // Takes over r's reference without touching the count; r becomes null so that its destructor
    // releases nothing.
    CefRefPtr(CefRefPtr &&r) noexcept : ptr_(r.ptr_) { r.ptr_ = nullptr; }
    ~CefRefPtr() {
        if (ptr_)
            ptr_->Release();
    }

    T *get() const { return ptr_; }
    operator T *() const { return ptr_; }
    T *operator->() const { return ptr_; }
    T &operator*() const { return *ptr_; }

    CefRefPtr &operator=(T *p) {
        // AddRef must come before Release: when the same object is assigned again with a count of
        // 1, the other order would destroy it first.
        if (p)
            p->AddRef();
        T *old = ptr_;
        ptr_ = p;
        if (old)
            old->Release();
        return *this;
    }
    CefRefPtr &operator=(const CefRefPtr &r) { return *this = r.ptr_; }
    template <typename U>
    CefRefPtr &operator=(const CefRefPtr<U> &r) {
        return *this = r.get();
    }
    CefRefPtr &operator=(CefRefPtr &&r) noexcept {
        // The temporary takes r's reference, swaps it in and releases the old object as it dies.
        // Moving a pointer onto itself leaves it unchanged.
        CefRefPtr(std::move(r)).swap(*this);
        return *this;
    }

    void swap(CefRefPtr &r) { std::swap(ptr_, r.ptr_); }
    // Exchanges bare pointers without counting, so the reference held through *pp changes hands
    // along with the pointer.
    void swap(T **pp) { std::swap(ptr_, *pp); }

private:
    T *ptr_;
};

#endif  // CEF_INCLUDE_INTERNAL_CEF_PTR_H_
