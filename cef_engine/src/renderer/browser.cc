/*
 * Keeps the tree of frames for each browser and answers the application's questions about it. The
 * tree is a flat vector with the main frame first, and links between frames are parent identifiers
 * looked up on demand. Browser and frames hold references to each other, so a frame has to be
 * detached to break the cycle. Scripts and outgoing messages are handed to the current
 * RendererRuntime and are dropped or refused when there is none.
 */
#include "src/renderer/browser.h"

#include <algorithm>

#include "src/common/process_message.h"
#include "src/renderer/runtime.h"

namespace orvcef {

FrameImpl::FrameImpl(BrowserImpl *browser, int64 id, int64 parent_id, const std::string &name)
    : browser_(browser), id_(id), parent_id_(parent_id), name_(name) {}

// Drops the context and nodes along with the browser reference. Identifier, name and URL stay
// readable for anyone still holding the frame.
void FrameImpl::Detach() {
    context_ = nullptr;
    nodes_.clear();
    browser_ = nullptr;
}

void FrameImpl::ExecuteJavaScript(const CefString &code, const CefString &script_url,
                                  int start_line) {
    RendererRuntime *runtime = RendererRuntime::Current();
    // Without a runtime or a context the script is silently ignored, as there is nothing to report
    // a failure through.
    if (runtime && context_)
        runtime->RunPageScript(this, code, script_url.ToString(), start_line);
}

bool FrameImpl::IsMain() {
    return browser_ && browser_->main_frame() == this;
}

bool FrameImpl::IsFocused() {
    return browser_ && browser_->focused_frame_id() == id_;
}

CefRefPtr<CefFrame> FrameImpl::GetParent() {
    // The main frame is stored as its own parent, so without the IsMain test it would be returned
    // as its own parent.
    return browser_ && !IsMain() ? browser_->FindFrame(parent_id_) : nullptr;
}

CefRefPtr<CefBrowser> FrameImpl::GetBrowser() {
    return browser_.get();
}

BrowserImpl::BrowserImpl(int id, int64 main_frame_id) : id_(id), focused_frame_id_(main_frame_id) {
    frames_.push_back(new FrameImpl(this, main_frame_id, main_frame_id, std::string()));
}

FrameImpl *BrowserImpl::FindFrame(int64 id) const {
    for (const CefRefPtr<FrameImpl> &frame : frames_) {
        if (frame->GetIdentifier() == id)
            return frame.get();
    }
    return nullptr;
}

// Since the parent must already be present, a frame is added after its parent in frames_.
FrameImpl *BrowserImpl::AddFrame(int64 id, int64 parent_id, const std::string &name) {
    if (FindFrame(id) || !FindFrame(parent_id))
        return nullptr;
    frames_.push_back(new FrameImpl(this, id, parent_id, name));
    return frames_.back().get();
}

std::vector<FrameImpl *> BrowserImpl::Descendants(FrameImpl *frame) const {
    std::vector<FrameImpl *> result;
    for (const CefRefPtr<FrameImpl> &child : frames_) {
        // The main frame is skipped because its parent identifier is its own, which would
        // otherwise make the recursion endless.
        if (child.get() != main_frame() && child.get() != frame &&
            child->parent_id() == frame->GetIdentifier()) {
            // A child's descendants go in before the child. With 2 and 4 under main frame 1, and 3
            // under 2, the result for 1 is 3, 2, 4.
            std::vector<FrameImpl *> below = Descendants(child.get());
            result.insert(result.end(), below.begin(), below.end());
            result.push_back(child.get());
        }
    }
    return result;
}

std::vector<FrameImpl *> BrowserImpl::FramesLeafFirst() const {
    std::vector<FrameImpl *> result;
    if (FrameImpl *main = main_frame()) {
        result = Descendants(main);
        result.push_back(main);
    }
    return result;
}

void BrowserImpl::RemoveFrame(int64 id) {
    auto it = std::find_if(frames_.begin(), frames_.end(), [id](const CefRefPtr<FrameImpl> &f) {
        return f->GetIdentifier() == id;
    });
    // The main frame sits at begin() and cannot be removed this way; an unknown identifier is
    // ignored too.
    if (it == frames_.end() || it == frames_.begin())
        return;
    // Keeps the frame alive after the erase, which may drop the last other reference, so that
    // Detach can still run on it.
    CefRefPtr<FrameImpl> frame = *it;
    frames_.erase(it);
    if (focused_frame_id_ == id)
        focused_frame_id_ = main_frame()->GetIdentifier();
    frame->Detach();
}

void BrowserImpl::DetachAll() {
    std::vector<CefRefPtr<FrameImpl>> frames;
    // Emptying frames_ first makes the browser report no frames while they detach. The loop then
    // touches just the local vector, which stays usable even if a detaching frame releases the
    // last reference to this browser.
    frames.swap(frames_);
    for (CefRefPtr<FrameImpl> &frame : frames)
        frame->Detach();
}

bool BrowserImpl::HasDocument() {
    FrameImpl *main = main_frame();
    return main && main->context();
}

CefRefPtr<CefFrame> BrowserImpl::GetFocusedFrame() {
    FrameImpl *frame = FindFrame(focused_frame_id_);
    // Falls back to the main frame when the focused identifier matches no frame, and gives null
    // once all frames are detached.
    return frame ? frame : main_frame();
}

// An empty name means the main frame. If several frames share a name, the earliest added one is
// returned.
CefRefPtr<CefFrame> BrowserImpl::GetFrame(const CefString &name) {
    if (name.empty())
        return main_frame();
    for (const CefRefPtr<FrameImpl> &frame : frames_) {
        if (frame->GetName() == name)
            return frame.get();
    }
    return nullptr;
}

void BrowserImpl::GetFrameIdentifiers(std::vector<int64> &identifiers) {
    identifiers.clear();
    for (const CefRefPtr<FrameImpl> &frame : frames_)
        identifiers.push_back(frame->GetIdentifier());
}

void BrowserImpl::GetFrameNames(std::vector<CefString> &names) {
    names.clear();
    for (const CefRefPtr<FrameImpl> &frame : frames_)
        names.push_back(frame->GetName());
}

bool BrowserImpl::SendProcessMessage(CefProcessId target_process,
                                     CefRefPtr<CefProcessMessage> message) {
    RendererRuntime *runtime = RendererRuntime::Current();
    // Messages go to the browser process alone, and a browser whose frames were all detached can
    // no longer send.
    if (!runtime || target_process != PID_BROWSER || !message || frames_.empty())
        return false;
    auto *impl = static_cast<ProcessMessageImpl *>(message.get());
    return runtime->SendProcessMessage(id_, impl->GetName(), *impl->arguments());
}

}  // namespace orvcef
