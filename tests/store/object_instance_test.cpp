/*
 * Checks object records: new blank objects, objects filled from a template's field definitions,
 * deep copies for editing, and the pretty-printed JSON file under objects/ that save_object writes
 * and load_object reads. Field values are tagged variants, and each is stored as a one-key map
 * from the variant name to its payload. Loading accepts keys in any order, ignores unknown keys,
 * and also takes a positional array of four or five items. A failed save leaves the saved flag
 * false and writes no file. The id held in the record, not the name of the file it came from,
 * decides where the next save goes.
 */
#include "editors/object_editor/object_instance.hpp"

#include <gtest/gtest.h>

#include "support/project_fixture.hpp"

namespace velmora {
namespace {

using namespace testing_support;
namespace fs = std::filesystem;

class ObjectTest : public ProjectFixture {
protected:
    void SetUp() override {
        reset_project();
        fs::create_directories(project_path("objects"));
    }
};

// Definitions keep the given order, and a repeated name becomes a second definition;
// new_object_from_template decides which one counts.
Template template_with(std::vector<std::pair<std::string, FieldType>> fields) {
    Template tmpl = new_template();
    for (auto& [name, type] : fields) {
        FieldDefinition d;
        d.name = name;
        d.field_type = type;
        tmpl.fields.push_back(d);
    }
    return tmpl;
}

// Builds a calendar date; month and day are unsigned because std::chrono::month and day take
// unsigned values.
Date ymd(int y, unsigned m, unsigned d) { return std::chrono::year{y} / std::chrono::month{m} / std::chrono::day{d}; }

TEST(ObjectRecords, BlankAndFromTemplate) {
    ObjectInstance blank = new_blank_object();
    EXPECT_EQ(blank.id.size(), 36u);
    EXPECT_EQ(blank.template_id, "new_template_instance");
    EXPECT_EQ(blank.name, "new_object");
    EXPECT_TRUE(blank.fields.empty());
    EXPECT_TRUE(blank.tags.empty());
    EXPECT_FALSE(blank.saved);

    // The Number under "twice" is shadowed by the Links defined later under the same name, so
    // "twice" ends up holding a Links value.
    Template tmpl = template_with({{"pic", field_type::Image{}},
                                   {"born", field_type::Date{}},
                                   {"twice", field_type::Number{}},
                                   {"boss", field_type::Link{"people"}},
                                   {"friend", field_type::Link{}},
                                   {"twice", field_type::Links{}}});
    ObjectInstance object = new_object_from_template(tmpl);
    EXPECT_NE(object.id, tmpl.id);
    EXPECT_EQ(object.template_id, tmpl.id);
    EXPECT_EQ(object.name, "new_object");
    EXPECT_FALSE(object.saved);
    // Each definition gives its type's empty value. A Date starts at 1970-01-01, and a Link
    // definition's target string carries over into the value.
    const std::map<std::string, FieldValue> expected = {
        {"pic", field_value::Image{}},
        {"born", field_value::Date{ymd(1970, 1, 1)}},
        {"boss", field_value::Link{"people"}},
        {"friend", field_value::Link{}},
        {"twice", field_value::Links{}},  // the later definition wins
    };
    EXPECT_EQ(object.fields, expected);

    ObjectInstance copy = copy_object_for_editing(object);
    EXPECT_EQ(copy, object);
    // Adding an id to the copy's list leaves the original empty, so the copy shares no list
    // storage with it.
    std::get<field_value::Links>(copy.fields["twice"]).object_ids.push_back("o");
    EXPECT_TRUE(std::get<field_value::Links>(object.fields["twice"]).object_ids.empty());
}

TEST_F(ObjectTest, SavedFileSortsFieldsAndWritesEveryValueForm) {
    ObjectInstance object = new_blank_object();
    object.id = "o1";
    object.template_id = "t1";
    object.name = "Ada";
    // The fields are given out of order; the map keeps them sorted by key, and that is the order
    // they are written in.
    object.fields = {{"z last", field_value::SingleLine{"s"}},
                     {"b date", field_value::Date{ymd(1815, 12, 10)}},
                     {"a number", field_value::Number{2}},
                     {"c links", field_value::Links{{"o2", "o3"}}},
                     {"d link", field_value::Link{"o2"}},
                     {"e multi", field_value::MultiLine{"a\nb"}},
                     {"f image", field_value::Image{"pics/ada.png"}}};
    object.tags = {"tag1"};
    ASSERT_TRUE(save_object(object));
    EXPECT_TRUE(object.saved);
    // Two-space indents and one array item per line. A whole Number is written as 2.0, and a Date
    // as a zero-padded year-month-day.
    const std::string expected = R"({
  "id": "o1",
  "template_id": "t1",
  "name": "Ada",
  "fields": {
    "a number": {
      "Number": 2.0
    },
    "b date": {
      "Date": "1815-12-10"
    },
    "c links": {
      "Links": [
        "o2",
        "o3"
      ]
    },
    "d link": {
      "Link": "o2"
    },
    "e multi": {
      "MultiLine": "a\nb"
    },
    "f image": {
      "Image": "pics/ada.png"
    },
    "z last": {
      "SingleLine": "s"
    }
  },
  "tags": [
    "tag1"
  ]
})";
    EXPECT_EQ(read_project_file("objects/o1.json"), expected);
    auto back = load_object("o1");
    ASSERT_TRUE(back) << back.error().text;
    EXPECT_EQ(*back, object);
    // Saving what was loaded gives the same bytes again, so a load followed by a save does not
    // change the file.
    ASSERT_TRUE(save_object(*back));
    EXPECT_EQ(read_project_file("objects/o1.json"), expected);

    ObjectInstance empty = new_object_from_template(new_template());
    ASSERT_TRUE(save_object(empty));
    // An empty field map is still written, as {}, because loading refuses a file without "fields".
    EXPECT_NE(read_project_file("objects/" + empty.id + ".json").find("\"fields\": {},"), std::string::npos);
}

TEST_F(ObjectTest, LoadingAcceptsTheFileForms) {
    struct Case {
        const char* text;
        std::map<std::string, FieldValue> fields;
        std::vector<std::string> tags;
    };
    // A number without a fraction loads as a double. Inside "fields" a repeated key keeps the last
    // value (3), whereas a repeated top-level key is refused. A fifth array item gives the tags,
    // and a leap day such as 2024-02-29 is a valid Date.
    const Case cases[] = {
        {R"({"id": "o1", "template_id": "t", "name": "n", "fields": {}})", {}, {}},
        {R"({"fields": {"b": {"Number": 2}, "a": {"Number": -0.5}}, "name": "n", "template_id": "t", "id": "o1",
            "tags": ["x"], "unknown": true})",
         {{"a", field_value::Number{-0.5}}, {"b", field_value::Number{2.0}}},
         {"x"}},
        {R"({"id": "o1", "template_id": "t", "name": "n", "fields": {"a": {"Number": 1}, "a": {"Number": 3}}})",
         {{"a", field_value::Number{3}}},
         {}},
        {R"(["o1", "t", "n", {"gone": {"Date": "2024-02-29"}}])", {{"gone", field_value::Date{ymd(2024, 2, 29)}}}, {}},
        {R"(["o1", "t", "n", {}, ["y"]])", {}, {"y"}},
    };
    for (const Case& c : cases) {
        write_project_file("objects/o1.json", c.text);
        auto loaded = load_object("o1");
        ASSERT_TRUE(loaded) << c.text << ": " << loaded.error().text;
        EXPECT_EQ(loaded->id, "o1");
        EXPECT_EQ(loaded->template_id, "t");
        EXPECT_EQ(loaded->name, "n");
        EXPECT_EQ(loaded->fields, c.fields) << c.text;
        EXPECT_EQ(loaded->tags, c.tags) << c.text;
        EXPECT_TRUE(loaded->saved);
    }
}

TEST_F(ObjectTest, FilesThatDoNotLoadNameTheProblem) {
    auto with_value = [](const char* value) {
        // Wraps one field value in an otherwise complete record, so each case below fails only on
        // that value.
        return std::string(R"({"id": "o", "template_id": "t", "name": "n", "fields": {"f": )") + value + "}}";
    };
    struct Case {
        std::string text;
        const char* error;
    };
    // Errors are matched as substrings. An array needs exactly five items, except that the
    // four-item form loads. A field value must be a map with exactly one key, a Date must be
    // zero-padded, and Links must be an array.
    const Case cases[] = {
        {R"({"id": "o", "template_id": "t", "name": "n"})", "missing field `fields`"},
        {R"({"id": "o", "template_id": "t", "fields": {}})", "missing field `name`"},
        {R"({"id": "o", "id": "p", "template_id": "t", "name": "n", "fields": {}})", "duplicate field `id`"},
        {R"(["o", "t", "n"])", "invalid length 3, expected struct ObjectInstance with 5 elements"},
        {R"(["o", "t", "n", {}, [], 1])", "invalid length 6"},
        {R"(42)", "invalid type: integer `42`, expected struct ObjectInstance"},
        {with_value(R"("SingleLine")"), "invalid type: unit variant, expected newtype variant"},
        {with_value(R"("Nope")"), "unknown variant `Nope`"},
        {with_value(R"({"Nope": 1})"), "unknown variant `Nope`, expected one of `Image`, `SingleLine`"},
        {with_value(R"({"Number": 1, "SingleLine": "x"})"), "map with a single key"},
        {with_value(R"({"Number": "2"})"), "invalid type: string \"2\", expected f64"},
        {with_value(R"({"Date": "1970-1-1"})"), "invalid date `1970-1-1`"},
        {with_value(R"({"Links": "o2"})"), "expected a sequence"},
        {with_value(R"(null)"), "expected variant identifier"},
        {R"({"id": "o", "template_id": "t", "name": "n", "fields": []})", "expected a map"},
    };
    for (const Case& c : cases) {
        write_project_file("objects/bad.json", c.text);
        auto loaded = load_object("bad");
        ASSERT_FALSE(loaded) << c.text;
        EXPECT_NE(loaded.error().text.find(c.error), std::string::npos) << c.text << "\n -> " << loaded.error().text;
    }
}

TEST_F(ObjectTest, StoredIdDiffersFromTheFileName) {
    write_project_file("objects/file.json",
                       R"({"id": "stored", "template_id": "t", "name": "n", "fields": {"old": {"SingleLine": "kept"}}})");
    auto loaded = load_object("file");
    ASSERT_TRUE(loaded) << loaded.error().text;
    EXPECT_EQ(loaded->id, "stored");
    // The save goes by the stored id, so it writes stored.json and leaves file.json where it was.
    ASSERT_TRUE(save_object(*loaded));
    EXPECT_TRUE(project_file_exists("objects/file.json"));
    auto again = load_object("stored");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->fields.at("old"), FieldValue(field_value::SingleLine{"kept"}));
    // Removing the record by its id deletes stored.json only; the file it was first read from is
    // left in place.
    ASSERT_TRUE(remove_record_file("objects", again->id));
    EXPECT_TRUE(project_file_exists("objects/file.json"));
}

TEST_F(ObjectTest, SaveFailuresKeepTheObjectAsItWas) {
    ObjectInstance object = new_blank_object();
    object.fields["n"] = field_value::Number{std::numeric_limits<double>::quiet_NaN()};
    // The failed save also creates no file, so the object's earlier on-disk state stays as it was.
    EXPECT_FALSE(save_object(object));  // NaN is no JSON number
    EXPECT_FALSE(object.saved);
    EXPECT_FALSE(project_file_exists("objects/" + object.id + ".json"));

    object.fields.clear();
    // An id with a slash would name a path outside the objects folder, and the save is refused.
    object.id = "a/b";
    EXPECT_FALSE(save_object(object));
    // A valid id still fails once the folder is gone, and save_object does not create the folder
    // again.
    fs::remove_all(project_path("objects"));
    object.id = "ok";
    EXPECT_FALSE(save_object(object));
    EXPECT_FALSE(object.saved);
    EXPECT_FALSE(fs::exists(project_path("objects")));
}

}  // namespace
}  // namespace velmora
