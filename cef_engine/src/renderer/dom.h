// A page's document, reduced to what this engine needs: the inline scripts
// in order and the elements (each a DOM node that can take focus).
#ifndef ORVCEF_RENDERER_DOM_H_
#define ORVCEF_RENDERER_DOM_H_

#include <string>
#include <utility>
#include <vector>

#include "include/cef_dom.h"

namespace orvcef {

struct ParsedElement {
    std::string tag;                                              // lower case
    std::vector<std::pair<std::string, std::string>> attributes;  // names lower case
    std::string inner_text;  // for textarea, button and other elements with plain content
};

struct ParsedPage {
    std::vector<std::string> scripts;  // inline scripts in document order
    std::vector<ParsedElement> elements;
};

// Tolerant parse of a small HTML document; never fails.
ParsedPage ParseHtml(const std::string &html);

class DOMNodeImpl : public CefDOMNode {
public:
    explicit DOMNodeImpl(ParsedElement element) : element_(std::move(element)) {}

    // The element's "id" attribute, or empty.
    std::string id() const;

    CefDOMNodeType GetType() override { return DOM_NODE_TYPE_ELEMENT; }
    bool IsText() override { return false; }
    bool IsElement() override { return true; }
    bool IsEditable() override;
    bool IsFormControlElement() override;
    CefString GetFormControlElementType() override;
    bool IsSame(CefRefPtr<CefDOMNode> that) override { return that.get() == this; }
    CefString GetName() override;
    CefString GetValue() override;
    CefString GetElementTagName() override;
    bool HasElementAttributes() override { return !element_.attributes.empty(); }
    bool HasElementAttribute(const CefString &attr_name) override;
    CefString GetElementAttribute(const CefString &attr_name) override;
    void GetElementAttributes(AttributeMap &attr_map) override;
    CefString GetElementInnerText() override { return element_.inner_text; }

private:
    const std::string *Attribute(const std::string &name) const;
    std::string InputType() const;

    ParsedElement element_;
    IMPLEMENT_REFCOUNTING(DOMNodeImpl);
};

}  // namespace orvcef

#endif  // ORVCEF_RENDERER_DOM_H_
