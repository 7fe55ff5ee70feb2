/*
 * Keeps an intrusive doubly linked list, headed by g_head, of objects that hold V8 handles, so
 * that one walk can drop the handles of a single context or of all contexts.
 */
#include "src/renderer/tracked_handle.h"

namespace orvcef {
namespace {
// All handles live on the renderer thread, so the list needs no lock.
TrackedHandle *g_head = nullptr;
}  // namespace

TrackedHandle::~TrackedHandle() {
    Untrack();
}

void TrackedHandle::Track(V8ContextImpl *context) {
    if (tracked_)
        return;
    tracked_ = true;
    context_ = context;
    prev_ = nullptr;
    next_ = g_head;
    if (g_head)
        g_head->prev_ = this;
    g_head = this;
}

void TrackedHandle::Untrack() {
    if (!tracked_)
        return;
    tracked_ = false;
    // Without a predecessor the item is the head, so g_head itself moves on.
    if (prev_)
        prev_->next_ = next_;
    else
        g_head = next_;
    if (next_)
        next_->prev_ = prev_;
    prev_ = next_ = nullptr;
}

void TrackedHandle::DropAll(V8ContextImpl *context) {
    TrackedHandle *item = g_head;
    while (item) {
        // Untrack clears the item's links, so the next one is saved first.
        TrackedHandle *next = item->next_;
        if (!context || item->context_ == context) {
            item->Untrack();
            item->DropHandle();
        }
        item = next;
    }
}

}  // namespace orvcef
