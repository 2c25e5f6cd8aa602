#include "store/json.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include <rapidjson/error/error.h>
#include <rapidjson/reader.h>

namespace velmora::json {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A read-only stream over the text that knows its offset; '\0' marks the end so
// the reader stops there, and we check for trailing bytes ourselves.
struct ViewStream {
    using Ch = char;
    const char* begin;
    const char* cur;
    const char* end;
    Ch Peek() const { return cur < end ? *cur : '\0'; }
    Ch Take() { return cur < end ? *cur++ : '\0'; }
    std::size_t Tell() const { return static_cast<std::size_t>(cur - begin); }
    Ch* PutBegin() { return nullptr; }
    void Put(Ch) {}
    void Flush() {}
    std::size_t PutEnd(Ch*) { return 0; }
};

class DomBuilder {
public:
    explicit DomBuilder(const ViewStream& s) : stream_(s) {}

    Value root;
    bool too_deep = false;

    bool Null() { return leaf(Value::Kind::Null); }
    bool Bool(bool b) {
        Value& v = add(Value::Kind::Bool);
        v.boolean = b;
        return done(v);
    }
    bool Int(int n) { return Int64(n); }
    bool Uint(unsigned n) { return Uint64(n); }
    bool Int64(std::int64_t n) {
        if (n >= 0) return Uint64(static_cast<std::uint64_t>(n));
        Value& v = add(Value::Kind::Int);
        v.i = n;
        return done(v);
    }
    bool Uint64(std::uint64_t n) {
        Value& v = add(Value::Kind::Uint);
        v.u = n;
        return done(v);
    }
    bool Double(double d) {
        Value& v = add(Value::Kind::Double);
        v.d = d;
        return done(v);
    }
    bool RawNumber(const char*, rapidjson::SizeType, bool) { return false; }
    bool String(const char* s, rapidjson::SizeType len, bool) {
        Value& v = add(Value::Kind::String);
        v.str.assign(s, len);
        return done(v);
    }
    bool StartObject() { return open(Value::Kind::Object); }
    bool Key(const char* s, rapidjson::SizeType len, bool) {
        Value* obj = stack_.back();
        obj->keys.emplace_back(s, len);
        obj->key_ends.push_back(stream_.Tell());
        return true;
    }
    bool EndObject(rapidjson::SizeType) { return close(); }
    bool StartArray() { return open(Value::Kind::Array); }
    bool EndArray(rapidjson::SizeType) { return close(); }

private:
    Value& add(Value::Kind kind) {
        if (stack_.empty()) {
            root.kind = kind;
            return root;
        }
        Value& v = stack_.back()->items.emplace_back();
        v.kind = kind;
        return v;
    }
    bool done(Value& v) {
        v.end = stream_.Tell();
        return true;
    }
    bool leaf(Value::Kind kind) { return done(add(kind)); }
    bool open(Value::Kind kind) {
        if (stack_.size() >= static_cast<std::size_t>(MAX_DEPTH)) {
            too_deep = true;
            return false;
        }
        stack_.push_back(&add(kind));
        return true;
    }
    bool close() {
        done(*stack_.back());
        stack_.pop_back();
        return true;
    }

    const ViewStream& stream_;
    std::vector<Value*> stack_;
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

Result<Value> parse(std::string_view text) {
    ViewStream stream{text.data(), text.data(), text.data() + text.size()};
    DomBuilder builder(stream);
    rapidjson::Reader reader;
    constexpr unsigned flags = rapidjson::kParseFullPrecisionFlag | rapidjson::kParseStopWhenDoneFlag;
    rapidjson::ParseResult ok = reader.Parse<flags>(stream, builder);
    if (!ok) {
        if (builder.too_deep) return fail("recursion limit exceeded at " + position_text(text, stream.Tell()));
        std::size_t offset = ok.Offset();
        bool at_end = offset >= text.size();
        const bool in_string = ok.Code() == rapidjson::kParseErrorStringEscapeInvalid ||
                               ok.Code() == rapidjson::kParseErrorStringInvalidEncoding;
        if (!at_end && in_string && static_cast<unsigned char>(text[offset]) < 0x20)
            return fail("control character (\\u0000-\\u001F) found while parsing a string at " +
                        position_text(text, offset + 1));
        return fail(syntax_text(ok.Code(), at_end) + " at " + position_text(text, offset));
    }
    std::size_t pos = stream.Tell();
    while (pos < text.size() && is_space(text[pos])) ++pos;
    if (pos < text.size()) return fail("trailing characters at " + position_text(text, pos + 1));
    return std::move(builder.root);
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
            for (char c : v.str) {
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
    auto date = parse_date(v.str);
    if (!date) fail_at(v.end, "invalid date `" + v.str + "`, expected a date in the form %Y-%m-%d");
    return *date;
}

}  // namespace velmora::json
