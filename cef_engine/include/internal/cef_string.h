// The engine's string type: UTF-16 text with conversions from and to UTF-8
// and wide strings, plus the C-level string structure and its comparison.
#ifndef CEF_INCLUDE_INTERNAL_CEF_STRING_H_
#define CEF_INCLUDE_INTERNAL_CEF_STRING_H_

#include <cstddef>
#include <string>

#ifdef _WIN32
// wchar_t is 16 bits wide on Windows, so UTF-16 text and wide text share one type there.
typedef wchar_t char16;
#else
typedef char16_t char16;
#endif

extern "C" {

typedef struct _cef_string_utf16_t {
    // Need not end in a zero when read through length, which counts char16 units, not bytes or
    // code points: U+1F600 counts as 2.
    char16 *str;
    size_t length;
    void (*dtor)(char16 *str);
} cef_string_utf16_t;

typedef cef_string_utf16_t cef_string_t;

// Compares two strings code unit by code unit: < 0, 0 or > 0.
int cef_string_utf16_cmp(const cef_string_utf16_t *str1, const cef_string_utf16_t *str2);
}

// UTF-16 string class. Narrow strings are taken and given as UTF-8; invalid
// sequences become U+FFFD.
class CefStringUTF16 {
public:
    typedef char16 char_type;
    typedef std::basic_string<char16> string_type;
    typedef cef_string_utf16_t struct_type;

    CefStringUTF16() = default;
    CefStringUTF16(const CefStringUTF16 &other) = default;
    CefStringUTF16(CefStringUTF16 &&other) noexcept = default;
    CefStringUTF16(const std::string &utf8) { FromString(utf8); }
    // Null gives an empty string; building a std::string from a null pointer would be undefined
    // behaviour.
    CefStringUTF16(const char *utf8) {
        if (utf8)
            FromString(std::string(utf8));
    }
    CefStringUTF16(const std::wstring &wide) { FromWString(wide); }
    CefStringUTF16(const wchar_t *wide) {
        if (wide)
            FromWString(std::wstring(wide));
    }
#ifndef _WIN32
    // Left out on Windows, where char16 is wchar_t and the pointer constructor would declare the
    // wide one above a second time.
    CefStringUTF16(const std::u16string &utf16) : data_(utf16) {}
    CefStringUTF16(const char16 *utf16) {
        if (utf16)
            data_ = utf16;
    }
#endif
    // Takes exactly length units, embedded zeros included; a null pointer gives an empty string
    // whatever length says.
    CefStringUTF16(const char16 *utf16, size_t length)
        : data_(utf16 ? string_type(utf16, length) : string_type()) {}
    // Copies the text, so src need not outlive this string. A null src or a null str gives an
    // empty string.
    CefStringUTF16(const cef_string_utf16_t *src) {
        if (src && src->str)
            data_.assign(src->str, src->length);
    }

    CefStringUTF16 &operator=(const CefStringUTF16 &other) = default;
    CefStringUTF16 &operator=(CefStringUTF16 &&other) noexcept = default;
    CefStringUTF16 &operator=(const std::string &utf8) {
        FromString(utf8);
        return *this;
    }
    // Null empties the string instead of keeping the old text.
    CefStringUTF16 &operator=(const char *utf8) {
        FromString(utf8 ? std::string(utf8) : std::string());
        return *this;
    }
    CefStringUTF16 &operator=(const std::wstring &wide) {
        FromWString(wide);
        return *this;
    }

    const char16 *c_str() const {
        return data_.c_str();
    }
    size_t length() const {
        return data_.length();
    }
    size_t size() const {
        return data_.size();
    }
    bool empty() const {
        return data_.empty();
    }
    void clear() {
        data_.clear();
    }

    // Orders empty strings before all others, then by cef_string_utf16_cmp.
    int compare(const CefStringUTF16 &other) const;

    std::string ToString() const;
    std::wstring ToWString() const;
    // Hands out the units unchanged, so an unpaired surrogate survives here, while ToString turns
    // it into U+FFFD.
    string_type ToString16() const {
        return data_;
    }
    // Both converters replace the whole content and return true even for malformed input, so the
    // result does not tell whether anything was replaced.
    bool FromString(const std::string &utf8);
    bool FromWString(const std::wstring &wide);
    bool FromString16(const string_type &utf16) {
        data_ = utf16;
        return true;
    }

    // Implicit, so a CefString can be passed where a std::string is expected; each use converts
    // the text anew.
    operator std::string() const {
        return ToString();
    }
    operator std::wstring() const {
        return ToWString();
    }

    // A view of the text as the C-level structure; valid until the string changes.
    const cef_string_utf16_t *GetStruct() const;

private:
    string_type data_;
    // Mutable so that the const GetStruct can refill it. Copying a string copies this member too,
    // so its pointer means nothing until GetStruct runs on the copy.
    mutable cef_string_utf16_t view_ = {nullptr, 0, nullptr};
};

typedef CefStringUTF16 CefString;

// All six operators go through compare and so agree with each other; operator< also lets CefString
// serve as an ordered map key.
inline bool operator==(const CefString &a, const CefString &b) {
    return a.compare(b) == 0;
}
inline bool operator!=(const CefString &a, const CefString &b) {
    return a.compare(b) != 0;
}
inline bool operator<(const CefString &a, const CefString &b) {
    return a.compare(b) < 0;
}
inline bool operator<=(const CefString &a, const CefString &b) {
    return a.compare(b) <= 0;
}
inline bool operator>(const CefString &a, const CefString &b) {
    return a.compare(b) > 0;
}
inline bool operator>=(const CefString &a, const CefString &b) {
    return a.compare(b) >= 0;
}

#endif  // CEF_INCLUDE_INTERNAL_CEF_STRING_H_
