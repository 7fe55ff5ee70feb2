#pragma once

#ifdef _WIN32
#include <objbase.h>

namespace platform {

// Initialises COM on the current thread for the lifetime of the object when
// the thread has not done so yet. A thread that already runs COM in another
// mode keeps it: shell calls work in either.
class ComScope {
public:
    ComScope() : hr_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
    ~ComScope() {
        if (SUCCEEDED(hr_)) {
            CoUninitialize();
        }
    }
    ComScope(const ComScope &) = delete;
    ComScope &operator=(const ComScope &) = delete;

private:
    HRESULT hr_;
};

}  // namespace platform
#endif
