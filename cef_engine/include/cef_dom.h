// A node of a page's document.
#ifndef CEF_INCLUDE_CEF_DOM_H_
#define CEF_INCLUDE_CEF_DOM_H_

#include <map>

#include "include/cef_base.h"

// Describes one document node through read-only queries: its kind, its form-control role, its text
// and its attributes. The tag and attribute queries concern elements, so IsElement is the test to
// make first.
class CefDOMNode : public virtual CefBase {
public:
    typedef std::map<CefString, CefString> AttributeMap;

    virtual CefDOMNodeType GetType() = 0;
    virtual bool IsText() = 0;
    virtual bool IsElement() = 0;
    // True for text fields, text areas and content-editable elements.
    virtual bool IsEditable() = 0;
    virtual bool IsFormControlElement() = 0;
    virtual CefString GetFormControlElementType() = 0;
    virtual bool IsSame(CefRefPtr<CefDOMNode> that) = 0;
    virtual CefString GetName() = 0;
    virtual CefString GetValue() = 0;
    virtual CefString GetElementTagName() = 0;
    virtual bool HasElementAttributes() = 0;
    // Tells a missing attribute from an empty one, which the string from GetElementAttribute alone
    // can't.
    virtual bool HasElementAttribute(const CefString &attr_name) = 0;
    virtual CefString GetElementAttribute(const CefString &attr_name) = 0;
    virtual void GetElementAttributes(AttributeMap &attr_map) = 0;
    virtual CefString GetElementInnerText() = 0;
};

#endif  // CEF_INCLUDE_CEF_DOM_H_
