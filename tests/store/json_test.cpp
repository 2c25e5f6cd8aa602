#include "store/json.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velmora {

// A record with one field of each presence rule and the common leaf kinds.
struct Sample {
    std::string name;                 // required
    std::vector<std::string> tags;    // standard
    std::optional<std::string> note;  // optional
    double weight = 0;                // standard
    bool operator==(const Sample&) const = default;
};

struct Outer {
    Sample inner;
    std::map<std::string, double> values;
    std::array<std::uint8_t, 4> color{};
};

template <>
struct json::Record<Sample> {
    static constexpr std::string_view name = "Sample";
    static constexpr auto fields = std::make_tuple(json::field("name", &Sample::name),
                                                   json::field("tags", &Sample::tags, json::Missing::standard),
                                                   json::field("note", &Sample::note, json::Missing::optional),
                                                   json::field("weight", &Sample::weight, json::Missing::standard));
};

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
        if (*c.error == '\0') {
            EXPECT_TRUE(r.has_value()) << c.text << ": " << (r ? "" : r.error().text);
        } else {
            ASSERT_FALSE(r.has_value()) << c.text;
            EXPECT_EQ(r.error().text, c.error) << c.text;
        }
    }
}

TEST(JsonMapping, MissingValuesTakeTheirDefaultsAndNullUnsetsOptionals) {
    auto r = json::decode<Sample>(R"({"note":null,"name":"n"})");
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, (Sample{"n", {}, std::nullopt, 0}));
    auto full = json::decode<Sample>(R"(["n",["t"],"x",2])");
    ASSERT_TRUE(full);
    EXPECT_EQ(*full, (Sample{"n", {"t"}, "x", 2}));
}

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
    EXPECT_EQ(*compact, R"({"inner":{"name":"","tags":[],"note":null,"weight":0.0},"values":{},"color":[0,0,0,0]})");
}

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

    EXPECT_EQ(json::Codec<float>::text(0.7f), "0.7");
    EXPECT_EQ(json::Codec<float>::text(1.0f), "1.0");
    Sample nan{"n", {}, std::nullopt, std::numeric_limits<double>::quiet_NaN()};
    EXPECT_FALSE(json::encode(nan, json::Form::pretty));

    for (const char* bad : {"2024-02-30", "2024-2-01", "24-02-01", "2024-02-01T00:00", "abcd-ef-gh"})
        EXPECT_FALSE(parse_date(bad)) << bad;
    auto leap = parse_date("2024-02-29");
    ASSERT_TRUE(leap);
    EXPECT_EQ(format_date(*leap), "2024-02-29");
    EXPECT_EQ(format_date(epoch_date()), "1970-01-01");
}

}  // namespace
}  // namespace velmora
