#include "store/json.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <rapidjson/error/error.h>
#include <rapidjson/reader.h>

namespace velmora::json {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A read-only stream over the text that knows its offset; '\0' marks the end so
// the reader stops there, and we check for trailing bytes ourselves. Read in
// place, the reader writes each string it decodes at `out`, in the document's
// own buffer rather than over the text.
struct ViewStream {
    using Ch = char;
    const char* begin;
    const char* cur;
    const char* end;
    char* out;
    Ch Peek() const { return cur < end ? *cur : '\0'; }
    Ch Take() { return cur < end ? *cur++ : '\0'; }
    std::size_t Tell() const { return static_cast<std::size_t>(cur - begin); }
    Ch* PutBegin() { return out; }
    void Put(Ch c) { *out++ = c; }
    void Flush() {}
    std::size_t PutEnd(Ch* from) { return static_cast<std::size_t>(out - from); }
};

// Where the stretch of a string that begins at `p` and is copied as it is ends:
// at the next quote, backslash or control character, or at `end`.
const char* plain_run_end(const char* p, const char* end) {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i last_control = _mm_set1_epi8(0x1F);
    for (; end - p >= 16; p += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(bytes, last_control), last_control);
        const __m128i stops =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)), control);
        if (const int mask = _mm_movemask_epi8(stops)) return p + std::countr_zero(static_cast<unsigned>(mask));
    }
#endif
    while (p < end && *p != '"' && *p != '\\' && static_cast<unsigned char>(*p) >= 0x20) ++p;
    return p;
}

}  // namespace
}  // namespace velmora::json

// The reader copies a string byte by byte unless its stream offers a bulk copy,
// which it has only for its own streams: this one copies each stretch between
// escapes at once and leaves the byte that ends it to the reader.
template <>
template <>
void rapidjson::Reader::ScanCopyUnescapedString(velmora::json::ViewStream& is, velmora::json::ViewStream& os) {
    const char* stop = velmora::json::plain_run_end(is.cur, is.end);
    const auto n = static_cast<std::size_t>(stop - is.cur);
    std::memcpy(os.out, is.cur, n);
    os.out += n;
    is.cur = stop;
}

namespace velmora::json {
namespace {

// The code unit of the \u escape at `k`, or -1.
long escape_unit(std::string_view text, std::size_t k) {
    if (k + 6 > text.size() || text[k] != '\\' || text[k + 1] != 'u') return -1;
    unsigned unit = 0;
    if (std::from_chars(text.data() + k + 2, text.data() + k + 6, unit, 16).ptr != text.data() + k + 6) return -1;
    return unit;
}

// Where a string that decoded to a UTF-16 surrogate holds its lone \u escape:
// the reader pairs a leading surrogate with a trailing one but lets a trailing
// one through alone. `end` is just after the closing quote.
std::size_t lone_surrogate_offset(std::string_view text, std::size_t end) {
    std::size_t open = end - 1;  // the closing quote
    std::size_t slashes = 0;
    do {
        open = open == 0 ? std::string_view::npos : text.rfind('"', open - 1);
        if (open == std::string_view::npos) return end;
        slashes = 0;
        while (open > slashes && text[open - 1 - slashes] == '\\') ++slashes;
    } while (slashes % 2 != 0);
    for (std::size_t k = open + 1; k < end; ++k) {
        if (text[k] != '\\') continue;
        const long unit = escape_unit(text, k);
        if (unit >= 0xDC00 && unit <= 0xDFFF) return k;
        const long next = escape_unit(text, k + 6);
        if (unit >= 0xD800 && unit <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
            k += 11;  // a pair
        } else {
            k += unit >= 0 ? 5 : 1;
        }
    }
    return end;
}

// Surrogates never reach a string as UTF-8 unless the reader decoded a lone one.
bool holds_surrogate(const char* s, std::size_t len) {
    const char* end = s + len;
    for (const char* p = s; (p = static_cast<const char*>(std::memchr(p, '\xED', static_cast<std::size_t>(end - p))));) {
        if (++p < end && static_cast<unsigned char>(*p) >= 0xA0) return true;
    }
    return false;
}

// True when a number's magnitude is below one, from its digits and exponent;
// `std::from_chars` reports underflow and overflow alike.
bool below_one(std::string_view s) {
    std::size_t k = s.starts_with('-') ? 1 : 0;
    long digits_before_point = 0;
    long first_nonzero = -1;
    long index = 0;
    auto digits = [&](bool count_whole) {
        for (; k < s.size() && s[k] >= '0' && s[k] <= '9'; ++k, ++index) {
            if (first_nonzero < 0 && s[k] != '0') first_nonzero = index;
            if (count_whole) ++digits_before_point;
        }
    };
    digits(true);
    if (k < s.size() && s[k] == '.') {
        ++k;
        digits(false);
    }
    long exponent = 0;
    if (k < s.size() && (s[k] == 'e' || s[k] == 'E')) {
        ++k;
        const bool negative = k < s.size() && s[k] == '-';
        if (k < s.size() && (s[k] == '-' || s[k] == '+')) ++k;
        for (; k < s.size(); ++k) exponent = std::min(exponent * 10 + (s[k] - '0'), 1'000'000'000L);
        if (negative) exponent = -exponent;
    }
    if (first_nonzero < 0) return true;
    return digits_before_point - 1 - first_nonzero + exponent < 0;
}

// Numbers arrive as their text and are converted exactly: integers that fit 64
// bits stay integers, everything else is the nearest double. False when the
// value is too large for a double.
bool convert_number(std::string_view s, Value& v) {
    const char* first = s.data();
    const char* last = s.data() + s.size();
    if (s.find_first_of(".eE") == std::string_view::npos) {
        if (s.starts_with('-')) {
            std::int64_t n = 0;
            if (std::from_chars(first, last, n).ec == std::errc{}) {
                if (n < 0) {
                    v.kind = Value::Kind::Int;
                    v.i = n;
                } else {
                    v.kind = Value::Kind::Uint;
                    v.u = 0;
                }
                return true;
            }
        } else {
            std::uint64_t n = 0;
            if (std::from_chars(first, last, n).ec == std::errc{}) {
                v.kind = Value::Kind::Uint;
                v.u = n;
                return true;
            }
        }
    }
    v.kind = Value::Kind::Double;
    double d = 0;
    const auto [end, ec] = std::from_chars(first, last, d);
    if (ec == std::errc{} && end == last) {
        v.d = d;
        return true;
    }
    if (ec == std::errc::result_out_of_range && below_one(s)) {
        v.d = s.starts_with('-') ? -0.0 : 0.0;  // too small to tell from zero
        return true;
    }
    return false;
}

// The reader refuses an exponent above 308 before it weighs the digits, so a
// zero such as 0e309 would be out of range. Written with its exponent's digits
// as zeros (same length, so every offset holds) it reads as the zero it is.
// False when the number at `start` is not zero.
bool clear_exponent_of_zero(std::string& text, std::size_t start) {
    std::size_t k = start;
    if (k < text.size() && text[k] == '-') ++k;
    for (; k < text.size() && ((text[k] >= '0' && text[k] <= '9') || text[k] == '.'); ++k) {
        if (text[k] >= '1' && text[k] <= '9') return false;
    }
    if (k == text.size() || (text[k] != 'e' && text[k] != 'E')) return false;
    ++k;
    if (k < text.size() && (text[k] == '+' || text[k] == '-')) ++k;
    bool cleared = false;
    for (; k < text.size() && text[k] >= '0' && text[k] <= '9'; ++k) {
        cleared = cleared || text[k] != '0';
        text[k] = '0';
    }
    return cleared;
}

// Fills a document's tape from the reader's events; strings arrive already in
// the document's own buffer.
class TapeBuilder {
public:
    TapeBuilder(const ViewStream& s, std::string_view text, std::vector<Value>& nodes)
        : stream_(s), text_(text), nodes_(nodes) {}

    bool too_deep = false;
    std::optional<DecodeError> failure;

    bool Null() { return leaf(Value::Kind::Null); }
    bool Bool(bool b) {
        Value& v = add(Value::Kind::Bool);
        v.boolean = b;
        return true;
    }
    // Numbers come through RawNumber only.
    bool Int(int) { return false; }
    bool Uint(unsigned) { return false; }
    bool Int64(std::int64_t) { return false; }
    bool Uint64(std::uint64_t) { return false; }
    bool Double(double) { return false; }
    // Read in place, the reader points at its output rather than at the number:
    // the number is the text just read.
    bool RawNumber(const char*, rapidjson::SizeType len, bool) {
        const std::size_t start = stream_.Tell() - len;
        Value& v = add(Value::Kind::Double);
        if (convert_number(text_.substr(start, len), v)) return true;
        failure = DecodeError{"number out of range", start};
        return false;
    }
    bool String(const char* s, rapidjson::SizeType len, bool) { return string(s, len); }
    bool Key(const char* s, rapidjson::SizeType len, bool) { return string(s, len); }
    bool StartObject() { return open(Value::Kind::Object); }
    bool EndObject(rapidjson::SizeType members) { return close(members); }
    bool StartArray() { return open(Value::Kind::Array); }
    bool EndArray(rapidjson::SizeType elements) { return close(elements); }

private:
    Value& add(Value::Kind kind) {
        Value& v = nodes_.emplace_back();
        v.kind = kind;
        v.end = stream_.Tell();
        return v;
    }
    bool leaf(Value::Kind kind) {
        add(kind);
        return true;
    }
    bool string(const char* s, rapidjson::SizeType len) {
        if (holds_surrogate(s, len)) {
            failure = DecodeError{"lone surrogate in hex escape", lone_surrogate_offset(text_, stream_.Tell())};
            return false;
        }
        Value& v = add(Value::Kind::String);
        v.size = len;
        v.chars = s;
        return true;
    }
    bool open(Value::Kind kind) {
        if (depth_ >= static_cast<std::size_t>(MAX_DEPTH)) {
            too_deep = true;
            return false;
        }
        open_[depth_++] = static_cast<std::uint32_t>(nodes_.size());
        add(kind);
        return true;
    }
    bool close(rapidjson::SizeType count) {
        Value& v = nodes_[open_[--depth_]];
        v.size = count;
        v.span = static_cast<std::uint32_t>(nodes_.size() - open_[depth_]);
        v.end = stream_.Tell();
        return true;
    }

    const ViewStream& stream_;
    std::string_view text_;
    std::vector<Value>& nodes_;
    std::array<std::uint32_t, MAX_DEPTH> open_{};
    std::size_t depth_ = 0;
};

std::string syntax_text(rapidjson::ParseErrorCode code, bool at_end) {
    using namespace rapidjson;
    if (at_end) {
        switch (code) {
            case kParseErrorStringMissQuotationMark: return "EOF while parsing a string";
            case kParseErrorObjectMissName:
            case kParseErrorObjectMissColon:
            case kParseErrorObjectMissCommaOrCurlyBracket: return "EOF while parsing an object";
            case kParseErrorArrayMissCommaOrSquareBracket: return "EOF while parsing a list";
            default: return "EOF while parsing a value";
        }
    }
    switch (code) {
        case kParseErrorDocumentEmpty: return "EOF while parsing a value";
        case kParseErrorDocumentRootNotSingular: return "trailing characters";
        case kParseErrorValueInvalid: return "expected value";
        case kParseErrorObjectMissName: return "key must be a string";
        case kParseErrorObjectMissColon: return "expected `:`";
        case kParseErrorObjectMissCommaOrCurlyBracket: return "expected `,` or `}`";
        case kParseErrorArrayMissCommaOrSquareBracket: return "expected `,` or `]`";
        case kParseErrorStringUnicodeEscapeInvalidHex: return "invalid escape";
        case kParseErrorStringUnicodeSurrogateInvalid: return "lone surrogate in hex escape";
        case kParseErrorStringEscapeInvalid: return "invalid escape";
        case kParseErrorStringMissQuotationMark: return "EOF while parsing a string";
        case kParseErrorStringInvalidEncoding: return "control character (\\u0000-\\u001F) found while parsing a string";
        case kParseErrorNumberTooBig: return "number out of range";
        case kParseErrorNumberMissFraction:
        case kParseErrorNumberMissExponent: return "invalid number";
        default: return "invalid JSON";
    }
}

}  // namespace

double Value::as_double() const {
    switch (kind) {
        case Kind::Int: return static_cast<double>(i);
        case Kind::Uint: return static_cast<double>(u);
        default: return d;
    }
}

Status parse_into(std::string_view text, Document& doc) {
    std::string patched;  // the text with zeros' exponents cleared, once one is found
    for (;;) {
        doc.nodes_.clear();
        // A text's strings, each ended by a NUL, never take more bytes than the text.
        if (doc.strings_room_ < text.size()) {
            doc.strings_ = std::make_unique_for_overwrite<char[]>(text.size());
            doc.strings_room_ = text.size();
        }
        ViewStream stream{text.data(), text.data(), text.data() + text.size(), doc.strings_.get()};
        TapeBuilder builder(stream, text, doc.nodes_);
        rapidjson::Reader reader;
        // In place: each string is decoded once, straight into the document.
        // Numbers as text: the reader's own conversion is neither exact nor safe on long input.
        constexpr unsigned flags = rapidjson::kParseInsituFlag | rapidjson::kParseNumbersAsStringsFlag |
                                   rapidjson::kParseStopWhenDoneFlag;
        rapidjson::ParseResult ok = reader.Parse<flags>(stream, builder);
        if (ok) {
            std::size_t pos = stream.Tell();
            while (pos < text.size() && is_space(text[pos])) ++pos;
            if (pos < text.size()) return fail("trailing characters at " + position_text(text, pos + 1));
            return {};
        }
        if (builder.too_deep) return fail("recursion limit exceeded at " + position_text(text, stream.Tell()));
        if (builder.failure) return fail(builder.failure->message + " at " + position_text(text, builder.failure->offset));
        std::size_t offset = ok.Offset();
        if (ok.Code() == rapidjson::kParseErrorNumberTooBig) {
            if (patched.empty()) patched.assign(text);
            if (clear_exponent_of_zero(patched, offset)) {
                text = patched;
                continue;
            }
        }
        bool at_end = offset >= text.size();
        // A NUL byte stops the reader as the end of the text would.
        const bool in_string = ok.Code() == rapidjson::kParseErrorStringEscapeInvalid ||
                               ok.Code() == rapidjson::kParseErrorStringInvalidEncoding ||
                               ok.Code() == rapidjson::kParseErrorStringMissQuotationMark;
        if (!at_end && in_string && static_cast<unsigned char>(text[offset]) < 0x20)
            return fail("control character (\\u0000-\\u001F) found while parsing a string at " +
                        position_text(text, offset + 1));
        return fail(syntax_text(ok.Code(), at_end) + " at " + position_text(text, offset));
    }
}

Result<Document> parse(std::string_view text) {
    Document doc;
    if (auto parsed = parse_into(text, doc); !parsed) return std::unexpected(parsed.error());
    return doc;
}

Document& scratch_document() {
    thread_local Document doc;
    return doc;
}

std::string position_text(std::string_view text, std::size_t offset) {
    if (offset > text.size()) offset = text.size();
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t k = 0; k < offset; ++k) {
        if (text[k] == '\n') {
            ++line;
            line_start = k + 1;
        }
    }
    return "line " + std::to_string(line) + " column " + std::to_string(offset - line_start);
}

std::string unexpected_text(const Value& v) {
    switch (v.kind) {
        case Value::Kind::Null: return "null";
        case Value::Kind::Bool: return std::string("boolean `") + (v.boolean ? "true" : "false") + "`";
        case Value::Kind::Int: return "integer `" + std::to_string(v.i) + "`";
        case Value::Kind::Uint: return "integer `" + std::to_string(v.u) + "`";
        case Value::Kind::Double: {
            char buf[64];
            auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v.d);
            std::string s(buf, p);
            if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
            return "floating point `" + s + "`";
        }
        case Value::Kind::String: {
            std::string out = "string \"";
            for (char c : v.text()) {
                if (c == '"' || c == '\\') out += '\\';
                out += c;
            }
            return out + "\"";
        }
        case Value::Kind::Array: return "sequence";
        case Value::Kind::Object: return "map";
    }
    return "value";
}

void fail_at(std::size_t offset, std::string message) { throw DecodeError{std::move(message), offset}; }

void invalid_type(const Value& v, std::string_view expected) {
    fail_at(v.end, "invalid type: " + unexpected_text(v) + ", expected " + std::string(expected));
}

void invalid_length(const Value& v, std::size_t found, std::string_view expected) {
    fail_at(v.end, "invalid length " + std::to_string(found) + ", expected " + std::string(expected));
}

void unknown_variant(const Value& at, std::string_view name, std::string_view expected_list) {
    fail_at(at.end, "unknown variant `" + std::string(name) + "`, expected " + std::string(expected_list));
}

float Codec<float>::read(const Value& v) {
    if (!v.is_number()) invalid_type(v, "f32");
    return static_cast<float>(v.as_double());
}

std::string Codec<float>::text(float f) {
    if (!std::isfinite(f)) return {};
    char buf[64];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, f);
    std::string s(buf, p);
    if (s.find_first_of(".e") == std::string::npos) s += ".0";
    return s;
}

namespace {
template <class T>
T read_unsigned(const Value& v, std::string_view name) {
    if (v.kind == Value::Kind::Uint) {
        if (v.u <= std::numeric_limits<T>::max()) return static_cast<T>(v.u);
        fail_at(v.end, "invalid value: " + unexpected_text(v) + ", expected " + std::string(name));
    }
    if (v.kind == Value::Kind::Int) fail_at(v.end, "invalid value: " + unexpected_text(v) + ", expected " + std::string(name));
    invalid_type(v, name);
}
}  // namespace

std::uint8_t Codec<std::uint8_t>::read(const Value& v) { return read_unsigned<std::uint8_t>(v, "u8"); }
std::uint32_t Codec<std::uint32_t>::read(const Value& v) { return read_unsigned<std::uint32_t>(v, "u32"); }

Date Codec<Date>::read(const Value& v) {
    if (v.kind != Value::Kind::String) invalid_type(v, "a formatted date string");
    auto date = parse_date(v.text());
    if (!date) fail_at(v.end, "invalid date `" + std::string(v.text()) + "`, expected a date in the form %Y-%m-%d");
    return *date;
}

}  // namespace velmora::json
