/*
 * These tests cover templates and their field kinds. FieldType is a variant of seven kinds, and
 * its index, text form and default value are checked together. Templates are saved as
 * pretty-printed JSON and read from several accepted shapes: unit kinds as a bare string or a
 * one-key object with null, Link as an object or a one-element array, and whole records or fields
 * as objects or positional arrays. The tests also check the exact messages for files that are
 * refused, that the stored id wins over the file name, and what copy_template_for_editing keeps.
 * Each fixture test starts with an empty templates folder.
 */
#include "editors/template_editor/template.hpp"

#include <gtest/gtest.h>

#include "support/project_fixture.hpp"

namespace velmora {
namespace {

using namespace testing_support;
namespace fs = std::filesystem;

class TemplateTest : public ProjectFixture {
protected:
    void SetUp() override {
        reset_project();
        fs::create_directories(project_path("templates"));
    }
};

// on_preview and description are left at their defaults, which the expected file texts below rely
// on.
FieldDefinition definition(std::string name, FieldType type, bool required = false) {
    FieldDefinition d;
    d.name = std::move(name);
    d.field_type = std::move(type);
    d.required = required;
    return d;
}

// Wraps a fields array in a template with id t1 and a null description, so the tests load it as
// "t1".
std::string template_file(const std::string& fields_json) {
    return R"({"name": "T", "id": "t1", "description": null, "fields": )" + fields_json + "}";
}

TEST(FieldKinds, ChoicesTextsAndDefaultsFollowTheKindOrder) {
    const std::vector<FieldType> choices = field_type_choices();
    ASSERT_EQ(choices.size(), 7u);
    // The text form spells out Link with its optional template id as None, or Some with a quoted
    // string.
    const char* texts[] = {"Image", "SingleLine", "MultiLine", "Date", "Number", "Link { template_id: None }", "Links"};
    const FieldValue defaults[] = {field_value::Image{},  field_value::SingleLine{},   field_value::MultiLine{},
                                   field_value::Date{epoch_date()}, field_value::Number{0.0}, field_value::Link{""},
                                   field_value::Links{}};
    for (std::size_t k = 0; k < choices.size(); ++k) {
        // The choices come in variant index order, so k is both the position and the index.
        EXPECT_EQ(choices[k].index(), k);
        EXPECT_EQ(field_type_text(choices[k]), texts[k]);
        EXPECT_EQ(default_field_value(choices[k]), defaults[k]) << texts[k];
        EXPECT_EQ(field_kind(default_field_value(choices[k])), field_kind(choices[k]));
    }
    EXPECT_EQ(format_date(std::get<field_value::Date>(defaults[3]).date), "1970-01-01");
    EXPECT_TRUE(std::holds_alternative<field_type::SingleLine>(default_field_type()));

    const FieldType linked = field_type::Link{"tpl-7"};
    // A Link kind with a template id gives a default value that already points at that template.
    EXPECT_EQ(default_field_value(linked), FieldValue(field_value::Link{"tpl-7"}));
    EXPECT_EQ(field_type_text(linked), "Link { template_id: Some(\"tpl-7\") }");
    // The quote, the backslash and the newline are each escaped inside the quoted id.
    EXPECT_EQ(field_type_text(field_type::Link{"a\"b\\c\nd"}), "Link { template_id: Some(\"a\\\"b\\\\c\\nd\") }");
}

TEST(FieldKinds, EqualityComparesLinkTemplates) {
    struct Case {
        FieldType a, b;
        bool equal;
    };
    // A Link with no template differs from one whose template id is an empty string, so the id is
    // optional rather than empty by default.
    const Case cases[] = {
        {field_type::Link{}, field_type::Link{}, true},
        {field_type::Link{}, field_type::Link{"t"}, false},
        {field_type::Link{"t"}, field_type::Link{"t"}, true},
        {field_type::Link{"t"}, field_type::Link{"u"}, false},
        {field_type::Link{""}, field_type::Link{}, false},
        {field_type::Date{}, field_type::Date{}, true},
        {field_type::Date{}, field_type::Number{}, false},
        {field_type::Links{}, field_type::Link{}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(field_type_eq(c.a, c.b), c.equal) << field_type_text(c.a) << " vs " << field_type_text(c.b);
        // Each pair is checked in both orders, so the comparison must be symmetric.
        EXPECT_EQ(field_type_eq(c.b, c.a), c.equal);
    }
    FieldType original = field_type::Link{"t"};
    // The clone is deep: changing the copy's template id leaves the original's as it was.
    FieldType copy = clone_field_type(original);
    std::get<field_type::Link>(copy).template_id = "changed";
    EXPECT_EQ(std::get<field_type::Link>(original).template_id, "t");
}

TEST_F(TemplateTest, NewTemplateSavedAtOnce) {
    Template tmpl = new_template();
    EXPECT_EQ(tmpl.name, "New Template");
    // 36 characters is the length of the generated id.
    EXPECT_EQ(tmpl.id.size(), 36u);
    EXPECT_FALSE(tmpl.saved);
    EXPECT_FALSE(tmpl.error);
    EXPECT_TRUE(std::holds_alternative<field_type::SingleLine>(tmpl.new_field_type_choice));
    ASSERT_TRUE(save_template(tmpl));
    EXPECT_TRUE(tmpl.saved);
    // A new template already has a description and an empty fields array, and these are written as
    // shown.
    EXPECT_EQ(read_project_file("templates/" + tmpl.id + ".json"),
              "{\n  \"name\": \"New Template\",\n  \"id\": \"" + tmpl.id +
                  "\",\n  \"description\": \"Placeholder description\",\n  \"fields\": []\n}");
}

TEST_F(TemplateTest, FieldKindsAreWrittenInTheirFileForms) {
    Template tmpl = new_template();
    tmpl.id = "t1";
    tmpl.description.reset();
    tmpl.fields = {definition("pic", field_type::Image{}, true), definition("friend", field_type::Link{}),
                   definition("boss", field_type::Link{"t9"})};
    tmpl.fields[0].description = "shown first";
    ASSERT_TRUE(save_template(tmpl));
    // Unit kinds are written as a bare string, and Link as an object holding template_id. Both
    // unset template_id and unset field descriptions are written as null.
    EXPECT_EQ(read_project_file("templates/t1.json"),
              R"({
  "name": "New Template",
  "id": "t1",
  "description": null,
  "fields": [
    {
      "name": "pic",
      "field_type": "Image",
      "required": true,
      "on_preview": false,
      "description": "shown first"
    },
    {
      "name": "friend",
      "field_type": {
        "Link": {
          "template_id": null
        }
      },
      "required": false,
      "on_preview": false,
      "description": null
    },
    {
      "name": "boss",
      "field_type": {
        "Link": {
          "template_id": "t9"
        }
      },
      "required": false,
      "on_preview": false,
      "description": null
    }
  ]
})");
    auto back = load_template("t1");
    ASSERT_TRUE(back) << back.error().text;
    // Loaded templates come back marked saved, and the comparison includes the flag, so the whole
    // record must match.
    tmpl.saved = true;
    EXPECT_EQ(*back, tmpl);
}

TEST_F(TemplateTest, AcceptedFieldTypeForms) {
    struct Case {
        const char* field_type;
        FieldType expected;
    };
    // A unit kind is accepted as a bare string or as an object with a null value. Link is accepted
    // as an object or a one-element array, where a missing or null template_id means no template
    // and an extra key is ignored.
    const Case cases[] = {
        {R"("Image")", field_type::Image{}},
        {R"({"Image": null})", field_type::Image{}},
        {R"("SingleLine")", field_type::SingleLine{}},
        {R"({"MultiLine": null})", field_type::MultiLine{}},
        {R"("Date")", field_type::Date{}},
        {R"("Number")", field_type::Number{}},
        {R"("Links")", field_type::Links{}},
        {R"({"Link": {}})", field_type::Link{}},
        {R"({"Link": {"template_id": null}})", field_type::Link{}},
        {R"({"Link": {"template_id": "t2", "extra": 1}})", field_type::Link{"t2"}},
        {R"({"Link": ["t2"]})", field_type::Link{"t2"}},
        {R"({"Link": [null]})", field_type::Link{}},
    };
    for (const Case& c : cases) {
        write_project_file("templates/t1.json",
                           template_file(std::string(R"([{"name": "f", "field_type": )") + c.field_type +
                                         R"(, "required": false}])"));
        auto loaded = load_template("t1");
        ASSERT_TRUE(loaded) << c.field_type << ": " << loaded.error().text;
        ASSERT_EQ(loaded->fields.size(), 1u);
        EXPECT_TRUE(field_type_eq(loaded->fields[0].field_type, c.expected)) << c.field_type;
    }
    // {"Image": null} comes back as the bare string.
    write_project_file("templates/t1.json",
                       template_file(R"([{"name": "f", "field_type": {"Image": null}, "required": true}])"));
    auto loaded = load_template("t1");
    ASSERT_TRUE(loaded);
    ASSERT_TRUE(save_template(*loaded));
    EXPECT_NE(read_project_file("templates/t1.json").find("\"field_type\": \"Image\","), std::string::npos);
}

TEST_F(TemplateTest, FilesThatDoNotLoadNameTheProblem) {
    auto with_type = [](const char* type) {
        return template_file(std::string(R"([{"name": "f", "field_type": )") + type + R"(, "required": true}])");
    };
    struct Case {
        std::string text;
        const char* error;
    };
    // Refused shapes include a bare "Link" with no body, unknown or lowercase kind names, a
    // number, a null or string Link body, and an empty Link array. Also refused are a non-string
    // template_id, a non-null value for a unit kind, and an object with zero or two keys. For
    // records and fields: a missing or duplicate record key, arrays of the wrong length, and a
    // field with no required flag.
    const Case cases[] = {
        {with_type(R"("Link")"), "invalid type: unit variant, expected struct variant"},
        {with_type(R"("Foo")"),
         "unknown variant `Foo`, expected one of `Image`, `SingleLine`, `MultiLine`, `Date`, `Number`, `Link`, `Links`"},
        {with_type(R"({"Foo": null})"), "unknown variant `Foo`"},
        {with_type(R"({"link": {}})"), "unknown variant `link`"},
        {with_type("5"), "invalid type: integer `5`, expected variant identifier"},
        {with_type(R"({"Link": null})"), "invalid type: null, expected struct variant FieldType::Link"},
        {with_type(R"({"Link": "t"})"), "expected struct variant FieldType::Link"},
        {with_type(R"({"Link": []})"), "invalid length 0, expected struct variant FieldType::Link with 1 element"},
        {with_type(R"({"Link": {"template_id": 3}})"), "invalid type: integer `3`, expected a string"},
        {with_type(R"({"Image": 1})"), "invalid type: integer `1`"},
        {with_type(R"({"Image": null, "Date": null})"), "map with a single key"},
        {with_type("{}"), "map with a single key"},
        {R"({"name": "T", "id": "t1", "description": null})", "missing field `fields`"},
        {R"({"id": "t1", "fields": []})", "missing field `name`"},
        {R"({"name": "T", "fields": []})", "missing field `id`"},
        {R"({"name": "T", "name": "U", "id": "t1", "fields": []})", "duplicate field `name`"},
        {R"(["T", "t1", null])", "invalid length 3, expected struct Template with 4 elements"},
        {R"(["T", "t1", []])", "invalid type: sequence, expected a string"},
        {R"("T")", "expected struct Template"},
        {template_file(R"(["f"])"), "expected struct FieldDefinition"},
        {template_file(R"([{"name": "f", "field_type": "Date"}])"), "missing field `required`"},
        {template_file(R"([["f", "Date", true, false]])"),
         "invalid length 4, expected struct FieldDefinition with 5 elements"},
        {template_file(R"([["f", "Date", true]])"), "invalid length 3, expected struct FieldDefinition with 5 elements"},
    };
    for (const Case& c : cases) {
        write_project_file("templates/bad.json", c.text);
        auto loaded = load_template("bad");
        ASSERT_FALSE(loaded) << c.text;
        EXPECT_NE(loaded.error().text.find(c.error), std::string::npos) << c.text << "\n -> " << loaded.error().text;
        // Every refusal also reports where the error was found in the file.
        EXPECT_NE(loaded.error().text.find(" at line "), std::string::npos) << loaded.error().text;
    }
}

TEST_F(TemplateTest, DefaultsOfMissingKeysAndArrayForms) {
    write_project_file("templates/t1.json",
                       R"({"name": "T", "id": "t1", "fields": [{"name": "a", "field_type": "Number", "required": true}]})");
    auto loaded = load_template("t1");
    ASSERT_TRUE(loaded) << loaded.error().text;
    // description, on_preview and a field's description may be missing and then default to unset
    // or false, while required may not.
    EXPECT_FALSE(loaded->description);
    EXPECT_FALSE(loaded->fields[0].on_preview);
    EXPECT_FALSE(loaded->fields[0].description);
    EXPECT_TRUE(loaded->saved);
    ASSERT_TRUE(save_template(*loaded));
    const std::string text = read_project_file("templates/t1.json");
    // The save writes the defaulted keys out explicitly, so the file now holds them.
    EXPECT_NE(text.find("\"description\": null,\n  \"fields\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"on_preview\": false,"), std::string::npos) << text;

    // Positional forms: a template is name, id, description, fields, and a field is name, type,
    // required, on_preview, description. Here the five values map in that order.
    write_project_file("templates/t2.json", R"(["T2", "t2", "D", [["a", "Links", false, true, "about a"]]])");
    auto arrays = load_template("t2");
    ASSERT_TRUE(arrays) << arrays.error().text;
    EXPECT_EQ(arrays->description, "D");
    FieldDefinition expected = definition("a", field_type::Links{});
    expected.on_preview = true;
    expected.description = "about a";
    ASSERT_EQ(arrays->fields.size(), 1u);
    EXPECT_EQ(arrays->fields[0], expected);
}

TEST_F(TemplateTest, StoredIdWinsOverTheFileName) {
    write_project_file("templates/abc.json", R"({"name": "T", "id": "xyz", "fields": []})");
    auto loaded = load_template("abc");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->id, "xyz");
    ASSERT_TRUE(save_template(*loaded));
    EXPECT_TRUE(project_file_exists("templates/xyz.json"));
    // As with tags, the save follows the stored id to xyz.json and leaves abc.json unchanged.
    EXPECT_EQ(read_project_file("templates/abc.json"), R"({"name": "T", "id": "xyz", "fields": []})");
}

TEST_F(TemplateTest, SaveFailuresKeepTheFlag) {
    Template tmpl = new_template();
    tmpl.id = "../escape";
    // An id with a path step is refused both on save and on load, and nothing is written above the
    // templates folder.
    EXPECT_FALSE(save_template(tmpl));
    EXPECT_FALSE(project_file_exists("escape.json"));
    EXPECT_FALSE(load_template("../escape"));

    fs::remove_all(project_path("templates"));
    tmpl = new_template();
    // With the folder removed the save fails and does not recreate the folder, so the saved flag
    // stays false.
    auto saved = save_template(tmpl);
    ASSERT_FALSE(saved);
    EXPECT_FALSE(tmpl.saved);
    EXPECT_FALSE(fs::exists(project_path("templates")));
}

TEST(TemplateRecords, CopyForEditingDropsFormAndErrorButKeepsRecordAndFlag) {
    Template tmpl = new_template();
    tmpl.fields = {definition("a", field_type::Link{"t"}), definition("a", field_type::Date{})};
    tmpl.saved = true;
    tmpl.error = new_error_popup("boom");
    tmpl.new_field_name = "half typed";
    tmpl.new_field_type_choice = field_type::Links{};
    tmpl.new_field_required = true;
    tmpl.new_field_description = "d";
    tmpl.new_field_on_preview = true;

    // The record fields and the saved flag carry over. The error popup is dropped and the
    // half-filled new-field form goes back to its defaults, with SingleLine as the chosen kind.
    Template copy = copy_template_for_editing(tmpl);
    EXPECT_EQ(copy.name, tmpl.name);
    EXPECT_EQ(copy.id, tmpl.id);
    EXPECT_EQ(copy.description, tmpl.description);
    EXPECT_EQ(copy.fields, tmpl.fields);
    EXPECT_TRUE(copy.saved);
    EXPECT_FALSE(copy.error);
    EXPECT_EQ(copy.new_field_name, "");
    EXPECT_TRUE(std::holds_alternative<field_type::SingleLine>(copy.new_field_type_choice));
    EXPECT_FALSE(copy.new_field_required);
    EXPECT_EQ(copy.new_field_description, "");
    EXPECT_FALSE(copy.new_field_on_preview);

    // The fields are copied deeply, so the copy's Link template can change without touching the
    // original.
    std::get<field_type::Link>(copy.fields[0].field_type).template_id = "other";
    EXPECT_EQ(std::get<field_type::Link>(tmpl.fields[0].field_type).template_id, "t");
}

}  // namespace
}  // namespace velmora
