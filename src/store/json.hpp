#pragma once
// The JSON record mapping shared by every record kind.
//
// A record type declares its fields once, in file order, through a
// `json::Record<T>` specialisation; reading (object or array form) and writing
// (pretty or compact) are derived from that table. Leaf types and variants get a
// `json::Codec<T>` specialisation with `read` and `write`.
//
// Reading goes text -> a flat tape of values (one allocation-free pass of the
// reader, reused between files) -> the record, so every error can say where the
// reader stopped and a syntax error anywhere wins over a wrong value.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "store/date.hpp"
#include "store/files.hpp"
#include "store/result.hpp"

namespace velmora::json {

inline constexpr int MAX_DEPTH = 128;

// One value on the tape. A container's elements (an object's keys and values in
// turn) follow it directly; `span` steps over the whole subtree.
struct Value {
    enum class Kind : std::uint8_t { Null, Bool, Int, Uint, Double, String, Array, Object };
    Kind kind = Kind::Null;
    bool boolean = false;
    std::uint32_t size = 0;  // String: bytes; Array: elements; Object: members
    std::uint32_t span = 1;  // tape slots of this value and everything inside it
    std::size_t end = 0;     // byte offset just after the value
    union {
        std::int64_t i = 0;
        std::uint64_t u;
        double d;
        const char* chars;  // String, owned by the document
    };

    bool is_null() const { return kind == Kind::Null; }
    bool is_number() const { return kind == Kind::Int || kind == Kind::Uint || kind == Kind::Double; }
    double as_double() const;
    std::string_view text() const { return {chars, size}; }

    // Steps through a container's children on the tape.
    struct Cursor {
        const Value* at;
        const Value& operator*() const { return *at; }
        Cursor& operator++() {
            at += at->span;
            return *this;
        }
        bool operator==(const Cursor&) const = default;
    };
    struct Items {
        Cursor first, last;
        Cursor begin() const { return first; }
        Cursor end() const { return last; }
    };
    // Array elements; for an object, keys and values alternate.
    Items children() const { return {{this + 1}, {this + span}}; }
    const Value& first_child() const { return this[1]; }
};

struct Member {
    const Value& key;
    const Value& value;
};
// An object's members in file order: for (auto [key, value] : members(v)).
struct Members {
    const Value* first;
    const Value* last;
    struct Iterator {
        const Value* at;
        Member operator*() const { return {at[0], at[1]}; }
        Iterator& operator++() {
            at += 1 + at[1].span;
            return *this;
        }
        bool operator==(const Iterator&) const = default;
    };
    Iterator begin() const { return {first}; }
    Iterator end() const { return {last}; }
};
inline Members members(const Value& object) { return {&object + 1, &object + object.span}; }

// A parsed text: the tape and the decoded strings it points into. Reusing one
// document for many texts keeps its storage.
class Document {
public:
    const Value& root() const { return nodes_.front(); }

private:
    friend Status parse_into(std::string_view text, Document& doc);
    std::vector<Value> nodes_;
    // The strings, end to end, kept between texts and grown to the longest; a
    // buffer of its own, so a moved document keeps the bytes where they are.
    std::unique_ptr<char[]> strings_;
    std::size_t strings_room_ = 0;
};

// Thrown inside decoding only; `decode` turns it into an Error with line and column.
struct DecodeError {
    std::string message;
    std::size_t offset;
};

// Parses the whole text; errors read "<what> at line L column C".
Status parse_into(std::string_view text, Document& doc);
Result<Document> parse(std::string_view text);
// "line L column C" of a byte offset (1-based, columns count bytes).
std::string position_text(std::string_view text, std::size_t offset);

// How error messages name an unexpected value: `string "x"`, `integer `5``, `map`...
std::string unexpected_text(const Value& v);
[[noreturn]] void fail_at(std::size_t offset, std::string message);
[[noreturn]] void invalid_type(const Value& v, std::string_view expected);
[[noreturn]] void invalid_length(const Value& v, std::size_t found, std::string_view expected);
[[noreturn]] void unknown_variant(const Value& at, std::string_view name, std::string_view expected_list);

enum class Missing {
    required,  // error in object and array form
    standard,  // object: the member's default; array: may be left off the end
    optional,  // object: unset; array: must be present (null allowed)
};

template <class C, class M>
struct FieldDef {
    std::string_view key;
    M C::*member;
    Missing missing;
};

template <class C, class M>
constexpr FieldDef<C, M> field(std::string_view key, M C::*member, Missing missing = Missing::required) {
    return {key, member, missing};
}

// Specialise with `static constexpr std::string_view name` and `static constexpr auto fields`.
template <class T>
struct Record;

template <class T, class = void>
struct Codec;

template <class T, class = void>
struct is_record : std::false_type {};
template <class T>
struct is_record<T, std::void_t<decltype(Record<T>::fields)>> : std::true_type {};

using CompactWriter = rapidjson::Writer<rapidjson::StringBuffer>;
using PrettyWriter = rapidjson::PrettyWriter<rapidjson::StringBuffer>;

// Writers report failure (a NaN, say) through this flag rather than aborting.
inline void check(bool ok) {
    if (!ok) throw DecodeError{"value cannot be written as JSON", 0};
}

// A text that is not UTF-8 is refused, so a save never writes a file that
// cannot be read back.
template <class W>
void write_text(W& w, std::string_view s) {
    check(is_valid_utf8(s) && w.String(s.data(), static_cast<rapidjson::SizeType>(s.size())));
}
template <class W>
void write_key(W& w, std::string_view s) {
    check(is_valid_utf8(s) && w.Key(s.data(), static_cast<rapidjson::SizeType>(s.size())));
}

template <class T>
T read(const Value& v) {
    return Codec<T>::read(v);
}

template <class T, class W>
void write(W& w, const T& value) {
    Codec<T>::write(w, value);
}

// ---- leaves -------------------------------------------------------------

template <>
struct Codec<std::string> {
    static std::string read(const Value& v) {
        if (v.kind != Value::Kind::String) invalid_type(v, "a string");
        return std::string(v.text());
    }
    template <class W>
    static void write(W& w, const std::string& s) {
        write_text(w, s);
    }
};

template <>
struct Codec<bool> {
    static bool read(const Value& v) {
        if (v.kind != Value::Kind::Bool) invalid_type(v, "a boolean");
        return v.boolean;
    }
    template <class W>
    static void write(W& w, bool b) {
        check(w.Bool(b));
    }
};

template <>
struct Codec<double> {
    static double read(const Value& v) {
        if (!v.is_number()) invalid_type(v, "f64");
        return v.as_double();
    }
    template <class W>
    static void write(W& w, double d) {
        check(w.Double(d));  // an integral value keeps its ".0"
    }
};

// Written in its shortest form (0.7, not 0.699999988).
template <>
struct Codec<float> {
    static float read(const Value& v);
    template <class W>
    static void write(W& w, float f) {
        std::string s = text(f);
        check(!s.empty() && w.RawValue(s.data(), s.size(), rapidjson::kNumberType));
    }
    static std::string text(float f);
};

template <>
struct Codec<std::uint8_t> {
    static std::uint8_t read(const Value& v);
    template <class W>
    static void write(W& w, std::uint8_t b) {
        check(w.Uint(b));
    }
};

template <>
struct Codec<std::uint32_t> {
    static std::uint32_t read(const Value& v);
    template <class W>
    static void write(W& w, std::uint32_t n) {
        check(w.Uint(n));
    }
};

template <>
struct Codec<Date> {
    static Date read(const Value& v);
    template <class W>
    static void write(W& w, const Date& d) {
        Codec<std::string>::write(w, format_date(d));
    }
};

template <class T>
struct Codec<std::optional<T>> {
    static std::optional<T> read(const Value& v) {
        if (v.is_null()) return std::nullopt;
        return Codec<T>::read(v);
    }
    template <class W>
    static void write(W& w, const std::optional<T>& o) {
        if (o) {
            Codec<T>::write(w, *o);
        } else {
            check(w.Null());
        }
    }
};

template <class T>
struct Codec<std::vector<T>> {
    static std::vector<T> read(const Value& v) {
        if (v.kind != Value::Kind::Array) invalid_type(v, "a sequence");
        std::vector<T> out;
        out.reserve(v.size);
        for (const Value& item : v.children()) out.push_back(Codec<T>::read(item));
        return out;
    }
    template <class W>
    static void write(W& w, const std::vector<T>& list) {
        check(w.StartArray());
        for (const T& item : list) Codec<T>::write(w, item);
        check(w.EndArray());
    }
};

template <class T, std::size_t N>
struct Codec<std::array<T, N>> {
    static std::array<T, N> read(const Value& v) {
        if (v.kind != Value::Kind::Array) invalid_type(v, "an array of length " + std::to_string(N));
        if (v.size != N) invalid_length(v, v.size, "an array of length " + std::to_string(N));
        std::array<T, N> out{};
        std::size_t k = 0;
        for (const Value& item : v.children()) out[k++] = Codec<T>::read(item);
        return out;
    }
    template <class W>
    static void write(W& w, const std::array<T, N>& a) {
        check(w.StartArray());
        for (const T& item : a) Codec<T>::write(w, item);
        check(w.EndArray());
    }
};

// Written sorted by key, so saving the same map twice gives the same bytes; a
// key given twice keeps its last value.
template <class T>
struct Codec<std::map<std::string, T>> {
    static std::map<std::string, T> read(const Value& v) {
        if (v.kind != Value::Kind::Object) invalid_type(v, "a map");
        std::map<std::string, T> out;
        for (auto [key, value] : members(v)) out.insert_or_assign(std::string(key.text()), Codec<T>::read(value));
        return out;
    }
    template <class W>
    static void write(W& w, const std::map<std::string, T>& m) {
        check(w.StartObject());
        for (const auto& [key, value] : m) {
            write_key(w, key);
            Codec<T>::write(w, value);
        }
        check(w.EndObject());
    }
};

// ---- records ------------------------------------------------------------

namespace detail {

template <class T>
std::string struct_text() {
    return "struct " + std::string(Record<T>::name);
}

template <class T>
std::string struct_with_text() {
    constexpr std::size_t n = std::tuple_size_v<std::remove_cvref_t<decltype(Record<T>::fields)>>;
    return struct_text<T>() + " with " + std::to_string(n) + (n == 1 ? " element" : " elements");
}

}  // namespace detail

template <class T>
T read_record(const Value& v) {
    constexpr auto& fields = Record<T>::fields;
    constexpr std::size_t n = std::tuple_size_v<std::remove_cvref_t<decltype(fields)>>;
    T out{};
    if (v.kind == Value::Kind::Object) {
        std::array<bool, n> seen{};
        for (const Member member : members(v)) {
            const Value& key = member.key;  // named, not bound: lambdas capture them
            const Value& value = member.value;
            const std::string_view name = key.text();
            [&]<std::size_t... I>(std::index_sequence<I...>) {
                (void)((std::get<I>(fields).key == name
                            ? (seen[I] ? fail_at(key.end, "duplicate field `" + std::string(name) + "`") : (void)0,
                               seen[I] = true,
                               out.*(std::get<I>(fields).member) =
                                   read<std::remove_cvref_t<decltype(out.*(std::get<I>(fields).member))>>(value),
                               true)
                            : false) ||
                       ...);
            }(std::make_index_sequence<n>{});
        }
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            ((!seen[I] && std::get<I>(fields).missing == Missing::required
                  ? fail_at(v.end, "missing field `" + std::string(std::get<I>(fields).key) + "`")
                  : (void)0),
             ...);
        }(std::make_index_sequence<n>{});
        return out;
    }
    if (v.kind == Value::Kind::Array) {
        const std::size_t found = v.size;
        if (found > n) invalid_length(v, found, "fewer elements in array");
        const Value* item = &v.first_child();
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            ((I < found ? (void)(out.*(std::get<I>(fields).member) =
                                     read<std::remove_cvref_t<decltype(out.*(std::get<I>(fields).member))>>(*item),
                                 item += item->span)
                        : (std::get<I>(fields).missing != Missing::standard
                               ? invalid_length(v, found, detail::struct_with_text<T>())
                               : (void)0)),
             ...);
        }(std::make_index_sequence<n>{});
        return out;
    }
    invalid_type(v, detail::struct_text<T>());
}

template <class T, class W>
void write_record(W& w, const T& record) {
    constexpr auto& fields = Record<T>::fields;
    check(w.StartObject());
    std::apply(
        [&](const auto&... f) {
            ((check(w.Key(f.key.data(), static_cast<rapidjson::SizeType>(f.key.size()))),
              write(w, record.*(f.member))),
             ...);
        },
        fields);
    check(w.EndObject());
}

template <class T>
struct Codec<T, std::enable_if_t<is_record<T>::value>> {
    static T read(const Value& v) { return read_record<T>(v); }
    template <class W>
    static void write(W& w, const T& record) {
        write_record(w, record);
    }
};

// ---- whole texts --------------------------------------------------------

// The document that `decode` reuses on this thread.
Document& scratch_document();

// Parses the whole text as one T ("... at line L column C" on failure).
template <class T>
Result<T> decode(std::string_view text) {
    Document& doc = scratch_document();
    if (auto parsed = parse_into(text, doc); !parsed) return std::unexpected(parsed.error());
    try {
        return read<T>(doc.root());
    } catch (const DecodeError& e) {
        return fail(e.message + " at " + position_text(text, e.offset));
    }
}

enum class Form { pretty, compact };

template <class T>
Result<std::string> encode(const T& value, Form form) {
    rapidjson::StringBuffer buffer;
    try {
        if (form == Form::pretty) {
            PrettyWriter w(buffer);
            w.SetIndent(' ', 2);
            write(w, value);
        } else {
            CompactWriter w(buffer);
            write(w, value);
        }
    } catch (const DecodeError& e) {
        return fail(e.message);
    }
    return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace velmora::json
