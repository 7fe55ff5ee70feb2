// Browsers and frames of the renderer process, as the host created them.
#ifndef ORVCEF_RENDERER_BROWSER_H_
#define ORVCEF_RENDERER_BROWSER_H_

#include <string>
#include <vector>

#include "include/cef_browser.h"
#include "include/cef_frame.h"
#include "src/renderer/dom.h"
#include "src/renderer/v8_context.h"

namespace orvcef {

class BrowserImpl;

// A frame that can outlive its place in the browser: application code may hold a reference after
// Detach, and then IsValid turns false and the browser, parent and context come back null.
class FrameImpl : public CefFrame {
public:
    FrameImpl(BrowserImpl *browser, int64 id, int64 parent_id, const std::string &name);

    BrowserImpl *browser_impl() const { return browser_.get(); }
    int64 parent_id() const { return parent_id_; }
    // Null until a context is set and again after Detach, so callers have to check it.
    V8ContextImpl *context() const { return context_.get(); }
    void set_context(CefRefPtr<V8ContextImpl> context) { context_ = context; }
    void set_url(const std::string &url) { url_ = url; }
    // The reference shows the frame's current nodes, which set_nodes replaces and Detach clears.
    const std::vector<CefRefPtr<DOMNodeImpl>> &nodes() const { return nodes_; }
    void set_nodes(std::vector<CefRefPtr<DOMNodeImpl>> nodes) { nodes_ = std::move(nodes); }
    // Cuts the frame from its browser; it stops being valid.
    void Detach();

    bool IsValid() override { return browser_.get() != nullptr; }
    void ExecuteJavaScript(const CefString &code, const CefString &script_url,
                           int start_line) override;
    bool IsMain() override;
    bool IsFocused() override;
    CefString GetName() override { return name_; }
    int64 GetIdentifier() override { return id_; }
    CefRefPtr<CefFrame> GetParent() override;
    CefString GetURL() override { return url_; }
    CefRefPtr<CefBrowser> GetBrowser() override;
    CefRefPtr<CefV8Context> GetV8Context() override { return context_.get(); }

private:
    // A counted reference back to the owner. It forms a cycle with BrowserImpl::frames_ that lasts
    // until Detach, so dropping outside references alone frees neither side.
    CefRefPtr<BrowserImpl> browser_;
    int64 id_;
    // Equal to id_ for the main frame, which has no parent.
    int64 parent_id_;
    std::string name_;
    std::string url_;
    CefRefPtr<V8ContextImpl> context_;
    std::vector<CefRefPtr<DOMNodeImpl>> nodes_;
    IMPLEMENT_REFCOUNTING(FrameImpl);
};

// Owns its frames and finds them by identifier or name with a linear search. It starts with its
// main frame in place, and DetachAll leaves it empty, after which lookups give null and the frame
// count is zero.
class BrowserImpl : public CefBrowser {
public:
    BrowserImpl(int id, int64 main_frame_id);

    // Relies on the main frame staying at the front: AddFrame appends, and RemoveFrame refuses the
    // first entry.
    FrameImpl *main_frame() const { return frames_.empty() ? nullptr : frames_.front().get(); }
    FrameImpl *FindFrame(int64 id) const;
    // Adds a child frame; null when the id is taken or the parent is unknown.
    FrameImpl *AddFrame(int64 id, int64 parent_id, const std::string &name);
    // The frame's descendants, deepest first.
    std::vector<FrameImpl *> Descendants(FrameImpl *frame) const;
    // Every frame, children before their parents (main frame last).
    std::vector<FrameImpl *> FramesLeafFirst() const;
    // Removes and detaches one child frame. Its descendants are not removed with it, and focus
    // moves to the main frame if it was on the removed one.
    void RemoveFrame(int64 id);
    // Ends the browser's use of its frames and breaks the reference cycles, so that both sides can
    // be freed.
    void DetachAll();
    // Stores the identifier without checking it; GetFocusedFrame deals with one that matches no
    // frame.
    void set_focused_frame(int64 id) { focused_frame_id_ = id; }
    int64 focused_frame_id() const { return focused_frame_id_; }

    int GetIdentifier() override { return id_; }
    bool IsSame(CefRefPtr<CefBrowser> that) override { return that.get() == this; }
    bool IsPopup() override { return false; }
    bool HasDocument() override;
    bool IsLoading() override { return false; }
    CefRefPtr<CefFrame> GetMainFrame() override { return main_frame(); }
    CefRefPtr<CefFrame> GetFocusedFrame() override;
    CefRefPtr<CefFrame> GetFrame(int64 identifier) override { return FindFrame(identifier); }
    CefRefPtr<CefFrame> GetFrame(const CefString &name) override;
    size_t GetFrameCount() override { return frames_.size(); }
    void GetFrameIdentifiers(std::vector<int64> &identifiers) override;
    void GetFrameNames(std::vector<CefString> &names) override;
    bool SendProcessMessage(CefProcessId target_process,
                            CefRefPtr<CefProcessMessage> message) override;

private:
    int id_;
    // Starts as the main frame's identifier.
    int64 focused_frame_id_;
    // The main frame first, then child frames in the order they were added.
    std::vector<CefRefPtr<FrameImpl>> frames_;
    IMPLEMENT_REFCOUNTING(BrowserImpl);
};

}  // namespace orvcef

#endif  // ORVCEF_RENDERER_BROWSER_H_
