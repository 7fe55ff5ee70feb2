// Engine objects that hold V8 handles register here, so that the handles can
// be dropped when their context is released or before the isolate goes away
// (a V8 handle must never outlive its isolate).
#ifndef ORVCEF_RENDERER_TRACKED_HANDLE_H_
#define ORVCEF_RENDERER_TRACKED_HANDLE_H_

namespace orvcef {

class V8ContextImpl;

class TrackedHandle {
public:
    TrackedHandle(const TrackedHandle &) = delete;
    TrackedHandle &operator=(const TrackedHandle &) = delete;

    // Drops every handle of |context| (all handles when null).
    static void DropAll(V8ContextImpl *context);

protected:
    TrackedHandle() = default;
    virtual ~TrackedHandle();
    // Starts tracking; |context| is the context the handle belongs to.
    void Track(V8ContextImpl *context);
    void Untrack();
    V8ContextImpl *tracked_context() const { return context_; }
    // Resets the V8 handle; called once, then the object is untracked.
    virtual void DropHandle() = 0;

private:
    bool tracked_ = false;
    V8ContextImpl *context_ = nullptr;
    TrackedHandle *prev_ = nullptr;
    TrackedHandle *next_ = nullptr;
};

}  // namespace orvcef

#endif  // ORVCEF_RENDERER_TRACKED_HANDLE_H_
