/*
 * Scans HTML text once, from left to right, into a flat list of elements and a list of inline
 * scripts, then answers DOM node queries from one such element. No tree is built, and end tags
 * serve just to mark where captured text stops. Tag and attribute names are lower-cased while
 * parsing, and the node methods depend on that when they compare names. Malformed input does not
 * raise an error: the scan skips the odd part or ends early.
 */
#include "src/renderer/dom.h"

#include <algorithm>
#include <cctype>

namespace orvcef {
namespace {

// Works byte by byte and keeps the length, so a position found in the lowered page is also valid
// in the original text.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Position of "</tag" at or after |from| (case-insensitive), or npos.
size_t FindClosingTag(const std::string &lower_html, const std::string &tag, size_t from) {
    // Both the page and the tag must already be lower-case for the match to ignore case.
    return lower_html.find("</" + tag, from);
}

bool IsNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == ':';
}

// Elements whose content is kept as text instead of being parsed.
bool HasRawContent(const std::string &tag) {
    return tag == "script" || tag == "style" || tag == "textarea" || tag == "title";
}

// Elements whose plain text content is worth keeping.
bool KeepsText(const std::string &tag) {
    return tag == "button" || tag == "option" || tag == "label";
}

}  // namespace

// Each pass begins at a '<' and moves i beyond it, so the loop ends. Elements come out in the
// order of their start tags, without nesting.
ParsedPage ParseHtml(const std::string &html) {
    ParsedPage page;
    const std::string lower = Lower(html);
    size_t i = 0;
    while ((i = html.find('<', i)) != std::string::npos) {
        if (html.compare(i, 4, "<!--") == 0) {
            size_t end = html.find("-->", i + 4);
            // A comment that is not terminated swallows the rest of the page.
            i = end == std::string::npos ? html.size() : end + 3;
            continue;
        }
        if (i + 1 < html.size() &&
            (html[i + 1] == '/' || html[i + 1] == '!' || html[i + 1] == '?')) {
            // End tags, doctypes and processing instructions carry nothing to keep, so they are
            // skipped through the next '>'.
            size_t end = html.find('>', i);
            i = end == std::string::npos ? html.size() : end + 1;
            continue;
        }
        size_t p = i + 1;
        while (p < html.size() && IsNameChar(html[p]))
            ++p;
        if (p == i + 1) {  // a lone '<' in text
            ++i;
            continue;
        }
        ParsedElement element;
        element.tag = Lower(html.substr(i + 1, p - i - 1));
        // Attributes up to '>' (quoted values may contain '>').
        bool closed = false;
        // One attribute per turn. For <input type=text disabled> the turns give "type" with
        // "text", then "disabled" with an empty value, and the third meets '>' and closes the tag.
        while (p < html.size()) {
            // A slash counts as a separator here, so <br/> ends like <br>.
            while (p < html.size() &&
                   (std::isspace(static_cast<unsigned char>(html[p])) || html[p] == '/'))
                ++p;
            if (p >= html.size())
                break;
            if (html[p] == '>') {
                closed = true;
                ++p;
                break;
            }
            size_t name_start = p;
            while (p < html.size() && !std::isspace(static_cast<unsigned char>(html[p])) &&
                   html[p] != '=' && html[p] != '>' && html[p] != '/')
                ++p;
            std::string name = Lower(html.substr(name_start, p - name_start));
            std::string value;
            // Spaces are allowed on both sides of '=', so "id = x" reads the same as "id=x".
            while (p < html.size() && std::isspace(static_cast<unsigned char>(html[p])))
                ++p;
            if (p < html.size() && html[p] == '=') {
                ++p;
                while (p < html.size() && std::isspace(static_cast<unsigned char>(html[p])))
                    ++p;
                if (p < html.size() && (html[p] == '"' || html[p] == '\'')) {
                    char quote = html[p++];
                    size_t end = html.find(quote, p);
                    if (end == std::string::npos)
                        end = html.size();
                    value = html.substr(p, end - p);
                    // With the closing quote missing, end is the page size and p lands one past
                    // it. The loop conditions then stop before any further read, and the tag
                    // counts as unclosed.
                    p = end + 1;
                } else {
                    size_t start = p;
                    // Unlike a name, an unquoted value may contain '/', so href=/a/b keeps its
                    // slashes.
                    while (p < html.size() && !std::isspace(static_cast<unsigned char>(html[p])) &&
                           html[p] != '>')
                        ++p;
                    value = html.substr(start, p - start);
                }
            }
            // The name is empty when a stray '=' comes first. The '=' and its value have been
            // consumed by then, so the loop still advances, and the pair is dropped.
            if (!name.empty())
                element.attributes.emplace_back(name, value);
        }
        i = p;
        // The page ended inside the tag, so the unfinished element is dropped and nothing is left
        // to scan.
        if (!closed)
            break;
        if (HasRawContent(element.tag) || KeepsText(element.tag)) {
            size_t end = FindClosingTag(lower, element.tag, i);
            // Without a closing tag the content runs to the end of the page, and the search for
            // '>' below then ends the scan.
            if (end == std::string::npos)
                end = html.size();
            std::string content = html.substr(i, end - i);
            size_t close = html.find('>', end);
            i = close == std::string::npos ? html.size() : close + 1;
            if (element.tag == "script") {
                bool external = std::any_of(element.attributes.begin(), element.attributes.end(),
                                            [](const auto &a) { return a.first == "src"; });
                // A script with a src attribute is skipped whole, even if it has inline text.
                // Neither kind of script is listed among the elements.
                if (!external)
                    page.scripts.push_back(content);
                continue;
            }
            if (element.tag == "style")
                continue;
            // The text is kept exactly as written, markup included. For <button><b>Go</b></button>
            // it is "<b>Go</b>", and the inner b is not listed as an element.
            element.inner_text = content;
        }
        page.elements.push_back(std::move(element));
    }
    return page;
}

// Expects a lower-case name. Null means the attribute is absent, while a pointer to an empty
// string means it is present without a value. If a name is repeated, the first one wins.
const std::string *DOMNodeImpl::Attribute(const std::string &name) const {
    for (const auto &attribute : element_.attributes) {
        if (attribute.first == name)
            return &attribute.second;
    }
    return nullptr;
}

std::string DOMNodeImpl::id() const {
    const std::string *value = Attribute("id");
    return value ? *value : std::string();
}

std::string DOMNodeImpl::InputType() const {
    const std::string *type = Attribute("type");
    // A missing or empty type counts as "text"; other values are passed on in lower case without
    // checking that they are known.
    return type && !type->empty() ? Lower(*type) : std::string("text");
}

bool DOMNodeImpl::IsEditable() {
    // Content-editable elements, text controls and elements in the text box role.
    if (const std::string *editable = Attribute("contenteditable")) {
        std::string value = Lower(*editable);
        // A bare contenteditable attribute has an empty value and counts as true. Other values,
        // such as "false", do not settle the answer: a textarea with contenteditable="false" is
        // still editable by its tag.
        if (value.empty() || value == "true" || value == "plaintext-only")
            return true;
    }
    if (element_.tag == "textarea")
        return true;
    if (element_.tag == "input") {
        static const char *const kTextTypes[] = {"text",           "search",   "url",    "tel",
                                                 "email",          "password", "number", "date",
                                                 "datetime-local", "month",    "week",   "time"};
        std::string type = InputType();
        for (const char *text_type : kTextTypes) {
            if (type == text_type)
                return true;
        }
    }
    // Reached by inputs of other types as well, so a checkbox with the textbox role counts as
    // editable.
    const std::string *role = Attribute("role");
    return role && Lower(*role) == "textbox";
}

bool DOMNodeImpl::IsFormControlElement() {
    const std::string &tag = element_.tag;
    return tag == "input" || tag == "textarea" || tag == "button" || tag == "select";
}

CefString DOMNodeImpl::GetFormControlElementType() {
    if (element_.tag == "input")
        return InputType();
    if (element_.tag == "textarea")
        return "textarea";
    if (element_.tag == "button") {
        const std::string *type = Attribute("type");
        // A button without a type attribute is reported as "submit".
        return type ? Lower(*type) : std::string("submit");
    }
    if (element_.tag == "select")
        return "select-one";
    return CefString();
}

// Tags are stored in lower case, so the upper-case form is rebuilt on each call: "input" gives
// "INPUT".
CefString DOMNodeImpl::GetName() {
    std::string upper = element_.tag;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return upper;
}

CefString DOMNodeImpl::GetValue() {
    // A textarea's value is the text between its tags as parsed; other elements use their value
    // attribute, and its absence reads as an empty string.
    if (element_.tag == "textarea")
        return element_.inner_text;
    const std::string *value = Attribute("value");
    return value ? *value : std::string();
}

CefString DOMNodeImpl::GetElementTagName() {
    return GetName();
}

bool DOMNodeImpl::HasElementAttribute(const CefString &attr_name) {
    // Lowers the requested name to match the stored form, so "ID" finds "id".
    return Attribute(Lower(attr_name.ToString())) != nullptr;
}

CefString DOMNodeImpl::GetElementAttribute(const CefString &attr_name) {
    // An absent attribute and an empty one both give an empty string; HasElementAttribute tells
    // them apart.
    const std::string *value = Attribute(Lower(attr_name.ToString()));
    return value ? *value : std::string();
}

void DOMNodeImpl::GetElementAttributes(AttributeMap &attr_map) {
    // Entries left by the caller must not mix with this element's attributes.
    attr_map.clear();
    for (const auto &attribute : element_.attributes)
        attr_map[attribute.first] = attribute.second;
}

}  // namespace orvcef
