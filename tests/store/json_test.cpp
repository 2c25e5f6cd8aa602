/*
 * Exercises the store's JSON mapping: decoding typed records declared through json::Record
 * specialisations, the raw json::parse document with its Value and Member views, and json::encode
 * in pretty and compact forms. Most cases are tables of input text and expected error, an empty
 * error meaning the text must load, and every error text is compared exactly, including its line
 * and column. Beyond shapes and types, the tests pin numeric range, surrogate and control-byte
 * handling, a nesting limit, exact output layout, and round trips that must reproduce equal
 * values.
 */
#include "store/json.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "editors/content_editor/content_section.hpp"
#include "editors/object_editor/object_instance.hpp"

namespace velmora {

// A record with one field of each presence rule and the common leaf kinds.
struct Sample {
    std::string name;                 // required
    std::vector<std::string> tags;    // standard
    std::optional<std::string> note;  // optional
    double weight = 0;                // standard
    // Defaulted comparison lets whole decoded records be compared with EXPECT_EQ.
    bool operator==(const Sample&) const = default;
};

// Nests a Sample and adds a map and a fixed four-byte array, covering nested records and leaves
// with length and range rules.
struct Outer {
    Sample inner;
    std::map<std::string, double> values;
    // Value-initialised to zeros, which the compact encoding of a default Outer shows as
    // [0,0,0,0].
    std::array<std::uint8_t, 4> color{};
};

// Registers Sample with the mapping: its name appears in errors such as expected struct Sample,
// and the tuple order is the position order for the array form.
template <>
struct json::Record<Sample> {
    static constexpr std::string_view name = "Sample";
    // name has no Missing rule, so it must be present (missing field `name`); a missing standard
    // field takes its default and a missing optional one stays nullopt.
    static constexpr auto fields = std::make_tuple(json::field("name", &Sample::name),
                                                   json::field("tags", &Sample::tags, json::Missing::standard),
                                                   json::field("note", &Sample::note, json::Missing::optional),
                                                   json::field("weight", &Sample::weight, json::Missing::standard));
};

// None of Outer's fields has a Missing rule, so like Sample::name each one must be present.
template <>
struct json::Record<Outer> {
    static constexpr std::string_view name = "Outer";
    static constexpr auto fields = std::make_tuple(json::field("inner", &Outer::inner),
                                                   json::field("values", &Outer::values),
                                                   json::field("color", &Outer::color));
};

namespace {

struct DecodeCase {
    const char* text;
    const char* error;  // empty: must load
};

// Sample reads from an object by key, ignoring unknown keys at any depth, or from an array by
// position, where three or four items load while zero, one or five fail; a repeated key, a wrong
// leaf type, stray text after the value and a raw control byte in a string are each named.
TEST(JsonMapping, ReadsObjectAndArrayFormsOrNamesTheFault) {
    const DecodeCase cases[] = {
        {R"({"name":"a"})", ""},
        {R"({"name":"a","unknown":{"deep":[1,2,{"x":null}]}})", ""},
        {R"(["a"])", "invalid length 1, expected struct Sample with 4 elements at line 1 column 5"},
        {R"(["a",[],null])", ""},
        {R"(["a",[],null,1.5])", ""},
        {R"(["a",[],null,1.5,true])", "invalid length 5, expected fewer elements in array at line 1 column 22"},
        {R"([])", "invalid length 0, expected struct Sample with 4 elements at line 1 column 2"},
        {R"({"tags":[]})", "missing field `name` at line 1 column 11"},
        {R"({"name":"a","name":"b"})", "duplicate field `name` at line 1 column 18"},
        {R"("x")", "invalid type: string \"x\", expected struct Sample at line 1 column 3"},
        {R"({"name":5})", "invalid type: integer `5`, expected a string at line 1 column 9"},
        {R"({"name":"a","weight":"heavy"})", "invalid type: string \"heavy\", expected f64 at line 1 column 28"},
        {R"({"name":"a","tags":[1]})", "invalid type: integer `1`, expected a string at line 1 column 21"},
        {R"({"name":null})", "invalid type: null, expected a string at line 1 column 12"},
        {"{\"name\":\"a\"}\n  \n", ""},
        {"{\"name\":\"a\"} x", "trailing characters at line 1 column 14"},
        {"{\"name\":\"a\",\n\"tags\": [}", "expected value at line 2 column 9"},
        {"", "EOF while parsing a value at line 1 column 0"},
        {"{\"name\":\"a", "EOF while parsing a string at line 1 column 10"},
        {"{\"name\":\"a\tb\"}", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 11"},
    };
    for (const auto& c : cases) {
        auto r = json::decode<Sample>(c.text);
        // An empty error string marks a case that must load; when it does not, its error text is
        // printed.
        if (*c.error == '\0') {
            EXPECT_TRUE(r.has_value()) << c.text << ": " << (r ? "" : r.error().text);
        } else {
            ASSERT_FALSE(r.has_value()) << c.text;
            EXPECT_EQ(r.error().text, c.error) << c.text;
        }
    }
}

// Missing standard fields take their value-initialised defaults and an explicit null unsets the
// optional note, while the array form fills all four fields by position.
TEST(JsonMapping, MissingValuesTakeTheirDefaultsAndNullUnsetsOptionals) {
    auto r = json::decode<Sample>(R"({"note":null,"name":"n"})");
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, (Sample{"n", {}, std::nullopt, 0}));
    auto full = json::decode<Sample>(R"(["n",["t"],"x",2])");
    ASSERT_TRUE(full);
    EXPECT_EQ(*full, (Sample{"n", {"t"}, "x", 2}));
}

// Values return their texts as views, so a moved Document must keep those texts alive; they are
// read only after the move.
TEST(JsonMapping, AParsedDocumentKeepsItsTextsWhenMoved) {
    auto small = json::parse(R"(["ab","cd"])");
    ASSERT_TRUE(small);
    json::Document moved = std::move(*small);
    std::vector<std::string_view> texts;
    for (const json::Value& item : moved.root().children()) texts.push_back(item.text());
    EXPECT_EQ(texts, (std::vector<std::string_view>{"ab", "cd"}));
}

// Nesting is capped at 128 arrays: 128 deep parses, 129 fails with a recursion-limit message, and
// 100000 must fail the same way rather than crash.
TEST(JsonMapping, NestingDeeperThan128IsAnErrorNotACrash) {
    auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_TRUE(json::parse(nested(128)));
    auto deep = json::parse(nested(129));
    ASSERT_FALSE(deep);
    EXPECT_NE(deep.error().text.find("recursion limit exceeded"), std::string::npos);
    auto very_deep = json::parse(nested(100000));
    ASSERT_FALSE(very_deep);
    // Inside a record's unknown key the same limit holds.
    auto in_record = json::decode<Sample>("{\"name\":\"a\",\"x\":" + nested(200) + "}");
    EXPECT_FALSE(in_record);
}

// Inputs that once crashed the reader, read wrong or loaded without saving back.
TEST(JsonMapping, NumbersAndStringsThatMustReadExactlyOrFail) {
    struct Case {
        std::string text;
        double weight;       // when it loads
        const char* error;   // empty: must load
        const char* marker;  // the error is reported where this begins
    };
    // Long digit runs, used below as a long fraction and as extra mantissa digits.
    const std::string zeros(349, '0');
    const std::string ones(74, '1');
    // Wraps one member after a fixed name, so a marker's column is simply its byte offset in the
    // full text.
    const auto with = [](const std::string& member) { return "{\"name\":\"t\"," + member + "}"; };
    // Range is checked while parsing, before a value meets its field: [0E309,1e309] fails at 1e309
    // though weight could never take an array, and the unknown key x fails the same way for
    // -2e308, while 0E309 and 0e308 are zero and load.
    const Case cases[] = {
        {with("\"x\":0." + zeros), 0, "", ""},
        {with("\"weight\":0." + zeros), 0, "", ""},
        {with("\"x\":1.5" + ones + "e-400"), 0, "", ""},
        {with("\"weight\":1.5" + ones + "e-400"), 0, "", ""},
        {with("\"weight\":0e308"), 0, "", ""},
        {with("\"weight\":0.000e+99999"), 0, "", ""},
        {with("\"weight\":-0e400"), -0.0, "", ""},
        {with("\"weight\":[0E309,1e309]"), 0, "number out of range", "1e309"},
        {with("\"weight\":-184467440737095516155"), -184467440737095516155.0, "", ""},
        {with("\"weight\":184467440737095516159551"), 184467440737095516159551.0, "", ""},
        {with("\"weight\":18446744073709551615"), 18446744073709551615.0, "", ""},
        {with("\"weight\":-9223372036854775808"), -9223372036854775808.0, "", ""},
        {with("\"weight\":0.1"), 0.1, "", ""},
        {with("\"weight\":4.9406564584124654e-324"), 4.9406564584124654e-324, "", ""},
        {with("\"weight\":1.7976931348623157e308"), 1.7976931348623157e308, "", ""},
        {with("\"weight\":2e308"), 0, "number out of range", "2e308"},
        {with("\"x\":-2e308"), 0, "number out of range", "-2e308"},
        {with("\"weight\":1e400"), 0, "number out of range", "1e400"},
        {with("\"weight\":1.7976931348623159e308"), 0, "number out of range", "1.79"},
        {R"({"name":"x\udc00y"})", 0, "lone surrogate in hex escape", "\\udc00"},
        {R"({"name":"x\ud800y"})", 0, "lone surrogate in hex escape", "\\ud800"},
        {R"({"name":"x\ud800\u0041"})", 0, "lone surrogate in hex escape", "\\ud800"},
        {R"({"name":"\\\udfff"})", 0, "lone surrogate in hex escape", "\\udfff"},
        {R"({"name":"a","\uDC00":1})", 0, "lone surrogate in hex escape", "\\uDC00"},
        {R"({"name":"\ud83d\udcc4\udcc4"})", 0, "lone surrogate in hex escape", "\\udcc4\""},
        {R"({"name":"\ud83d\udcc4 \\udc00"})", 0, "", ""},
        {R"("\udc00")", 0, "lone surrogate in hex escape", "\\udc00"},
        {std::string("{\"name\":\"a\0b\"}", 14), 0, "control character (\\u0000-\\u001F) found while parsing a string",
         "b"},
        {"{\"name\":\"a\x01\"}", 0, "control character (\\u0000-\\u001F) found while parsing a string", "\""},
        {R"({"name":"a\u0000b"})", 0, "", ""},
    };
    for (const auto& c : cases) {
        auto r = json::decode<Sample>(c.text);
        // Only the first 60 bytes are shown, since some texts run to hundreds of bytes.
        const std::string shown = c.text.substr(0, 60);
        if (*c.error == '\0') {
            ASSERT_TRUE(r.has_value()) << shown << ": " << r.error().text;
            EXPECT_EQ(r->weight, c.weight) << shown;
            // Equality cannot tell -0.0 from 0.0, so the sign bits are compared too.
            EXPECT_EQ(std::signbit(r->weight), std::signbit(c.weight)) << shown;
        } else {
            ASSERT_FALSE(r.has_value()) << shown;
            const std::size_t at = c.text.rfind(c.marker);
            EXPECT_EQ(r.error().text, std::string(c.error) + " at line 1 column " + std::to_string(at)) << shown;
        }
    }
    // Too small to tell from zero keeps its sign, as the written value had it.
    auto tiny = json::decode<Sample>(with("\"weight\":-1e-400"));
    ASSERT_TRUE(tiny);
    EXPECT_TRUE(tiny->weight == 0 && std::signbit(tiny->weight));
}

// Strings are copied in stretches up to the next quote, backslash or control
// byte; wherever one falls in a long key or value, and where the text ends
// inside one, the string reads (or fails) as if read byte by byte.
TEST(JsonMapping, AnEscapeAControlByteOrTheEndReadsTheSameAnywhereInALongString) {
    struct Stop {
        std::string written;  // what stands at the position in the file
        std::string read;     // what the string holds there
        const char* error;    // empty: must load
        bool after;           // the error is reported just after the byte
    };
    const char* control = "control character (\\u0000-\\u001F) found while parsing a string";
    // Each stop is placed at position k inside a filler string: stops that load are checked by the
    // bytes they decode to, failing ones by error text and column.
    const Stop stops[] = {
        {"\\\"", "\"", "", false},
        {"\\\\", "\\", "", false},
        {"\\n", "\n", "", false},
        {"\\/", "/", "", false},
        {"\\u00e9", "\xC3\xA9", "", false},
        {"\\ud83d\\udcc4", "\xF0\x9F\x93\x84", "", false},
        {"\\u0000", std::string(1, '\0'), "", false},
        {"\x01", "", control, true},
        {"\x1F", "", control, true},
        {std::string(1, '\0'), "", control, true},
        {"\\x", "", "invalid escape", false},
        {"\\udc00", "", "lone surrogate in hex escape", false},
    };
    // ASCII, DEL and bytes above 0x7F (é, €), none of which ends a stretch.
    const std::string pattern = "ab\x7F\xC3\xA9 \xE2\x82\xAC";
    // Repeats the pattern and cuts it to length, which can end mid-sequence; for example 16 bytes
    // ends on the first byte of the € after one full nine-byte pattern, and such strings must
    // still parse.
    const auto filler = [&](std::size_t length) {
        std::string s;
        while (s.size() < length) s += pattern;
        s.resize(length);
        return s;
    };
    struct Placement {
        const char* before;
        const char* after;
        bool key;
    };
    // The filler is tried as an object's only key and as the value of key k; before opens the
    // string and after closes it and the object.
    const Placement placements[] = {{"{\"", "\":0}", true}, {"{\"k\":\"", "\"}", false}};
    // Lengths on both sides of 16 and 32, plus one of 70000 bytes.
    for (const std::size_t length : {1, 15, 16, 17, 31, 32, 33, 100, 70000}) {
        const std::string text = filler(length);
        // Both ends are included; for length 1 the set {0, 1, 15, 16, 17} loses everything past 1
        // in erase_if, leaving 0 and 1.
        std::set<std::size_t> at = {0, 1, 15, 16, 17, length / 2, length - 1, length};
        std::erase_if(at, [&](std::size_t k) { return k > length; });
        for (const Placement& place : placements) {
            for (const std::size_t k : at) {
                const std::string head = place.before + text.substr(0, k);
                const std::string where = std::string(place.key ? "key" : "value") + " of " +
                                          std::to_string(length) + " bytes, at " + std::to_string(k);
                // head stops inside the open string, so parsing it alone must fail with EOF at
                // column head.size().
                auto cut = json::parse(head);
                ASSERT_FALSE(cut) << where;
                EXPECT_EQ(cut.error().text, "EOF while parsing a string at line 1 column " + std::to_string(head.size()))
                    << where;
                for (const Stop& stop : stops) {
                    // The stop goes between the first k filler bytes and the rest, then the string
                    // and object are closed.
                    const std::string json = head + stop.written + text.substr(k) + place.after;
                    auto doc = json::parse(json);
                    const std::string shown = where + ", " + one_line_text(stop.written);
                    if (*stop.error != '\0') {
                        ASSERT_FALSE(doc) << shown;
                        // Escape errors are reported where the backslash stands, control bytes one
                        // past the byte itself.
                        const std::size_t column = head.size() + (stop.after ? 1 : 0);
                        EXPECT_EQ(doc.error().text, std::string(stop.error) + " at line 1 column " + std::to_string(column))
                            << shown;
                        continue;
                    }
                    ASSERT_TRUE(doc) << shown << ": " << doc.error().text;
                    const json::Member member = *json::members(doc->root()).begin();
                    const json::Value& read = place.key ? member.key : member.value;
                    EXPECT_EQ(read.text(), text.substr(0, k) + stop.read + text.substr(k)) << shown;
                    // end is the offset just past the closing quote: three bytes before the end
                    // for a key, which ":0} follows, and one for a value.
                    EXPECT_EQ(read.end, json.size() - (place.key ? 3 : 1)) << shown;
                }
            }
        }
    }
    // A raw line break counts as a new line.
    auto broken = json::parse("{\"k\":\"" + filler(40) + "\n" + filler(40) + "\"}");
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().text, std::string(control) + " at line 2 column 0");
}

// Texts that load must encode and decode back to an equal ObjectInstance, including an escaped
// NUL, a key with a quote, a value too small to tell from zero and an integer past 64 bits; a
// value out of range cannot be read, and text that cannot be written as JSON is refused by encode.
TEST(JsonMapping, WhatLoadsSavesBackAndWhatCannotBeReadIsNeverWritten) {
    const char* loads[] = {
        R"({"id":"o","template_id":"t","name":"\ud83d\udcc4 a\u0000b","fields":{"k\"":{"Number":1e-400}}})",
        R"({"id":"o","template_id":"t","name":"n","fields":{"A":{"Number":184467440737095516159551}}})",
    };
    for (const char* text : loads) {
        auto object = json::decode<ObjectInstance>(text);
        ASSERT_TRUE(object) << text << ": " << object.error().text;
        auto saved = json::encode(*object, json::Form::pretty);
        ASSERT_TRUE(saved) << text << ": " << saved.error().text;
        auto again = json::decode<ObjectInstance>(*saved);
        ASSERT_TRUE(again) << *saved;
        EXPECT_EQ(*again, *object);
    }
    auto huge = json::decode<ObjectInstance>(R"({"id":"o","template_id":"t","name":"n","fields":{"A":{"Number":2e308}}})");
    ASSERT_FALSE(huge);
    // Column 63 is the offset where 2e308 begins in that text.
    EXPECT_EQ(huge.error().text, "number out of range at line 1 column 63");
    // A lone surrogate held in memory (a name that came from outside) is refused, not written.
    ContentSection section;
    section.title = "x\xED\xB0\x80y";
    auto bad = json::encode(section, json::Form::pretty);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().text, "value cannot be written as JSON");
    ObjectInstance object;
    // A key made of the single byte 0xFF is refused in the compact form as well.
    object.fields["\xFF"] = field_value::SingleLine{"v"};
    EXPECT_FALSE(json::encode(object, json::Form::compact));
}

// Pins the exact pretty text: two-space indent, a space after each colon, floats always with a
// fraction, map keys in sorted order, null for an unset optional, and only quote, backslash and
// control bytes escaped, with / and non-ASCII left as they are.
TEST(JsonMapping, PrettyFormIsTwoSpaceIndentedWithoutFinalNewline) {
    Outer o;
    o.inner = Sample{"Zoë \"q\" \\ \n\t\x01 /", {}, std::nullopt, 2};
    o.values = {{"b", 1.5}, {"a", 0}};
    o.color = {20, 20, 20, 255};
    auto text = json::encode(o, json::Form::pretty);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text,
              "{\n"
              "  \"inner\": {\n"
              "    \"name\": \"Zoë \\\"q\\\" \\\\ \\n\\t\\u0001 /\",\n"
              "    \"tags\": [],\n"
              "    \"note\": null,\n"
              "    \"weight\": 2.0\n"
              "  },\n"
              "  \"values\": {\n"
              "    \"a\": 0.0,\n"
              "    \"b\": 1.5\n"
              "  },\n"
              "  \"color\": [\n"
              "    20,\n"
              "    20,\n"
              "    20,\n"
              "    255\n"
              "  ]\n"
              "}");
    Outer empty;
    auto compact = json::encode(empty, json::Form::compact);
    ASSERT_TRUE(compact);
    // The compact form drops all whitespace, and a default Outer still writes every field,
    // including the empty name and the null note.
    EXPECT_EQ(*compact, R"({"inner":{"name":"","tags":[],"note":null,"weight":0.0},"values":{},"color":[0,0,0,0]})");
}

// DEL is not a JSON control character and must survive, as must empty strings in tags and an empty
// note distinct from null, and 0.1 must read back to the same double.
TEST(JsonMapping, TextsAndNumbersRoundTrip) {
    const std::string tricky = "line\nbreak \"quoted\" ünïcödé \u2713 \U0001F4C4 \x7f end";
    Sample s{tricky, {"", "x"}, "", 0.1};
    auto text = json::encode(s, json::Form::compact);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("ünïcödé"), std::string::npos);  // non-ASCII is written unescaped
    auto back = json::decode<Sample>(*text);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, s);
}

// color must have exactly four items, each in 0..255; a map tolerates a repeated key, unlike a
// record, keeping the last value.
TEST(JsonMapping, LeafRulesForBytesFloatsAndDates) {
    EXPECT_EQ(json::decode<Outer>(R"({"inner":{"name":""},"values":{},"color":[1,2,3]})").error().text,
              "invalid length 3, expected an array of length 4 at line 1 column 48");
    EXPECT_EQ(json::decode<Outer>(R"({"inner":{"name":""},"values":{},"color":[1,2,3,256]})").error().text,
              "invalid value: integer `256`, expected u8 at line 1 column 51");
    EXPECT_EQ(json::decode<Outer>(R"({"inner":{"name":""},"values":{},"color":[1,2,3,-1]})").error().text,
              "invalid value: integer `-1`, expected u8 at line 1 column 50");
    // A key given twice inside a map keeps its last value.
    auto twice = json::decode<Outer>(R"({"inner":{"name":""},"values":{"k":1,"k":2},"color":[1,2,3,4]})");
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice->values.at("k"), 2.0);

    // Floats print as their short form with a fraction, 0.7f as 0.7 and not as the digits of its
    // double widening, and NaN cannot be written at all.
    EXPECT_EQ(json::Codec<float>::text(0.7f), "0.7");
    EXPECT_EQ(json::Codec<float>::text(1.0f), "1.0");
    Sample nan{"n", {}, std::nullopt, std::numeric_limits<double>::quiet_NaN()};
    EXPECT_FALSE(json::encode(nan, json::Form::pretty));

    // Each text breaks the four-two-two digit form or names a day its month lacks, and parse_date
    // must refuse it.
    for (const char* bad : {"2024-02-30", "2024-2-01", "24-02-01", "2024-02-01T00:00", "abcd-ef-gh"})
        EXPECT_FALSE(parse_date(bad)) << bad;
    // A leap day parses and formats back unchanged, and epoch_date formats as the first day of the
    // Unix epoch.
    auto leap = parse_date("2024-02-29");
    ASSERT_TRUE(leap);
    EXPECT_EQ(format_date(*leap), "2024-02-29");
    EXPECT_EQ(format_date(epoch_date()), "1970-01-01");
}

}  // namespace
}  // namespace velmora
