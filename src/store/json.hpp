#pragma once
// The JSON record mapping shared by every record kind.
//
// A record type declares its fields once, in file order, through a
// `json::Record<T>` specialisation; reading (object or array form) and writing
// (pretty or compact) are derived from that table. Leaf types and variants get a
// `json::Codec<T>` specialisation with `read` and `write`.
//
// Reading goes text -> a small DOM that remembers where each value ended -> the
// record, so every error can say where the reader stopped.
#include <array>
#include <cstdint>
#include <map>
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
#include "store/result.hpp"

namespace velmora::json {

inline constexpr int MAX_DEPTH = 128;

struct Value {
    enum class Kind : std::uint8_t { Null, Bool, Int, Uint, Double, String, Array, Object };
    Kind kind = Kind::Null;
    bool boolean = false;
    std::int64_t i = 0;
    std::uint64_t u = 0;
    double d = 0;
    // String value; decoding moves it out of the tree, which is used once.
    mutable std::string str;
    std::vector<Value> items;         // Array elements, or Object member values
    std::vector<std::string> keys;    // Object member keys, parallel to items
    std::vector<std::size_t> key_ends;
    std::size_t end = 0;              // byte offset just after the value

    bool is_null() const { return kind == Kind::Null; }
    bool is_number() const { return kind == Kind::Int || kind == Kind::Uint || kind == Kind::Double; }
    double as_double() const;
};

// Thrown inside decoding only; `decode` turns it into an Error with line and column.
struct DecodeError {
    std::string message;
    std::size_t offset;
};

Result<Value> parse(std::string_view text);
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
        return std::move(v.str);
    }
    template <class W>
    static void write(W& w, const std::string& s) {
        check(w.String(s.data(), static_cast<rapidjson::SizeType>(s.size())));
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
        out.reserve(v.items.size());
        for (const Value& item : v.items) out.push_back(Codec<T>::read(item));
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
        if (v.items.size() != N) invalid_length(v, v.items.size(), "an array of length " + std::to_string(N));
        std::array<T, N> out{};
        for (std::size_t k = 0; k < N; ++k) out[k] = Codec<T>::read(v.items[k]);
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
        for (std::size_t k = 0; k < v.items.size(); ++k) out.insert_or_assign(v.keys[k], Codec<T>::read(v.items[k]));
        return out;
    }
    template <class W>
    static void write(W& w, const std::map<std::string, T>& m) {
        check(w.StartObject());
        for (const auto& [key, value] : m) {
            check(w.Key(key.data(), static_cast<rapidjson::SizeType>(key.size())));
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
        for (std::size_t k = 0; k < v.keys.size(); ++k) {
            const std::string& key = v.keys[k];
            [&]<std::size_t... I>(std::index_sequence<I...>) {
                (void)((std::get<I>(fields).key == key
                            ? (seen[I] ? fail_at(v.key_ends[k], "duplicate field `" + key + "`") : (void)0,
                               seen[I] = true,
                               out.*(std::get<I>(fields).member) =
                                   read<std::remove_cvref_t<decltype(out.*(std::get<I>(fields).member))>>(v.items[k]),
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
        const std::size_t found = v.items.size();
        if (found > n) invalid_length(v, found, "fewer elements in array");
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            ((I < found ? (void)(out.*(std::get<I>(fields).member) =
                                     read<std::remove_cvref_t<decltype(out.*(std::get<I>(fields).member))>>(v.items[I]))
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

// Parses the whole text as one T ("... at line L column C" on failure).
template <class T>
Result<T> decode(std::string_view text) {
    auto dom = parse(text);
    if (!dom) return std::unexpected(dom.error());
    try {
        return read<T>(*dom);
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
