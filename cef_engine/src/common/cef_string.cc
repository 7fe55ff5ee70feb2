// UTF-8 / UTF-16 / wide conversions of CefString and the C-level comparison.
#include "include/internal/cef_string.h"

#include <cstdint>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Appends one code point as one or two units. Surrogate values and values above 0x10FFFF are not
// characters and become U+FFFD.
void AppendUtf16(std::basic_string<char16> &out, char32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        cp = kReplacement;
    if (cp >= 0x10000) {
        // The 20 bits left after the subtraction are split in two halves of 10. U+1F600 leaves
        // 0xF600, which gives 0xD83D and 0xDE00.
        cp -= 0x10000;
        out.push_back(static_cast<char16>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16>(0xDC00 + (cp & 0x3FF)));
    } else {
        out.push_back(static_cast<char16>(cp));
    }
}

// Expects a valid code point, as NextUtf16 returns; it does no checking itself. U+20AC takes the
// three-byte branch and becomes E2 82 AC.
void AppendUtf8(std::string &out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Decodes one UTF-8 sequence at |i|; malformed input yields U+FFFD and skips one byte.
char32_t NextUtf8(const std::string &s, size_t &i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char b = byte(i);
    // The lead byte's high bits give the sequence length; 0 marks a byte that cannot start one,
    // such as a stray continuation byte.
    size_t len = b < 0x80           ? 1
                 : (b >> 5) == 0x6  ? 2
                 : (b >> 4) == 0xE  ? 3
                 : (b >> 3) == 0x1E ? 4
                                    : 0;
    // The length check keeps the loop below from reading past the end when the text stops in
    // mid-sequence.
    if (len == 0 || i + len > s.size()) {
        ++i;
        return kReplacement;
    }
    // Keeps only the payload bits of the lead byte; each continuation byte then adds 6. E2 82 AC
    // goes 0x2, 0x82, 0x20AC.
    char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (size_t k = 1; k < len; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            ++i;
            return kReplacement;
        }
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    // Smallest code point that needs each length, indexed by len. C0 80 decodes to 0, below 0x80,
    // so this overlong form is refused and yields two U+FFFD, one per byte.
    static const char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return kReplacement;
    }
    i += len;
    return cp;
}

// Decodes one UTF-16 code point at |i|; an unpaired surrogate yields U+FFFD.
char32_t NextUtf16(const std::basic_string<char16> &s, size_t &i) {
    char32_t c = static_cast<char32_t>(s[i++]) & 0xFFFF;
    // The bound on i covers a high surrogate at the very end of the text.
    if (c >= 0xD800 && c <= 0xDBFF && i < s.size()) {
        char32_t d = static_cast<char32_t>(s[i]) & 0xFFFF;
        // The second unit is consumed only if it completes the pair; otherwise the next call
        // decodes it on its own. D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        if (d >= 0xDC00 && d <= 0xDFFF) {
            ++i;
            return 0x10000 + ((c - 0xD800) << 10) + (d - 0xDC00);
        }
    }
    if (c >= 0xD800 && c <= 0xDFFF)
        return kReplacement;
    return c;
}

}  // namespace

extern "C" int cef_string_utf16_cmp(const cef_string_utf16_t *str1,
                                    const cef_string_utf16_t *str2) {
    // A null string counts as length 0, so the loop never dereferences it.
    size_t n1 = str1 ? str1->length : 0;
    size_t n2 = str2 ? str2->length : 0;
    size_t n = n1 < n2 ? n1 : n2;
    for (size_t i = 0; i < n; ++i) {
        // Compares unsigned units, not code points: U+1F600, which starts with 0xD83D, sorts
        // before U+FFFD.
        uint16_t a = static_cast<uint16_t>(str1->str[i]);
        uint16_t b = static_cast<uint16_t>(str2->str[i]);
        if (a != b)
            return a < b ? -1 : 1;
    }
    // With a common prefix the shorter string comes first.
    return n1 == n2 ? 0 : (n1 < n2 ? -1 : 1);
}

int CefStringUTF16::compare(const CefStringUTF16 &other) const {
    if (empty() && other.empty())
        return 0;
    if (empty())
        return -1;
    if (other.empty())
        return 1;
    return cef_string_utf16_cmp(GetStruct(), other.GetStruct());
}

bool CefStringUTF16::FromString(const std::string &utf8) {
    data_.clear();
    // UTF-16 never needs more units than UTF-8 has bytes (4 bytes become at most 4 units, 2 if
    // valid), so one allocation is enough.
    data_.reserve(utf8.size());
    // The index has no step here because NextUtf8 advances it, by at least one byte even on
    // malformed input, which ends the loop.
    for (size_t i = 0; i < utf8.size();)
        AppendUtf16(data_, NextUtf8(utf8, i));
    return true;
}

bool CefStringUTF16::FromWString(const std::wstring &wide) {
    data_.clear();
    for (wchar_t c : wide) {
        // 16-bit wide characters are already UTF-16 units and are copied unchecked, since a
        // surrogate pair arrives as two of them. Wider ones hold a whole code point each.
        if constexpr (sizeof(wchar_t) == 2)
            data_.push_back(static_cast<char16>(c));
        else
            AppendUtf16(data_, static_cast<char32_t>(c));
    }
    return true;
}

std::string CefStringUTF16::ToString() const {
    std::string out;
    // Only a lower bound, as a unit may need up to three bytes; the string grows when the text is
    // not plain ASCII.
    out.reserve(data_.size());
    for (size_t i = 0; i < data_.size();)
        AppendUtf8(out, NextUtf16(data_, i));
    return out;
}

std::wstring CefStringUTF16::ToWString() const {
    std::wstring out;
    if constexpr (sizeof(wchar_t) == 2) {
        out.assign(data_.begin(), data_.end());
    } else {
        for (size_t i = 0; i < data_.size();)
            out.push_back(static_cast<wchar_t>(NextUtf16(data_, i)));
    }
    return out;
}

const cef_string_utf16_t *CefStringUTF16::GetStruct() const {
    // Refilled on each call because a change to data_ may have moved the buffer. The view only
    // borrows it, hence the null dtor; the cast is there because the C structure has a non-const
    // pointer.
    view_.str = const_cast<char16 *>(data_.c_str());
    view_.length = data_.size();
    view_.dtor = nullptr;
    return &view_;
}
