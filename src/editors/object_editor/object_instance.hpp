#pragma once
// Objects: filled-in instances of a template, stored as objects/<id>.json.
#include <map>
#include <string>
#include <vector>

#include "editors/template_editor/template.hpp"
#include "store/json.hpp"
#include "store/result.hpp"

namespace velmora {

struct ObjectInstance {
    std::string id;
    std::string template_id;
    std::string name;
    // Keyed by field name; written sorted so two saves give the same bytes.
    std::map<std::string, FieldValue> fields;
    std::vector<std::string> tags;
    bool saved = false;  // in memory only
    bool operator==(const ObjectInstance&) const = default;
};

inline constexpr std::string_view BLANK_OBJECT_TEMPLATE_ID = "new_template_instance";

ObjectInstance new_blank_object();
// One default value per field definition; a repeated name keeps the later one's.
ObjectInstance new_object_from_template(const Template& tmpl);
ObjectInstance copy_object_for_editing(const ObjectInstance& object);
Status save_object(ObjectInstance& object);
// The identifier is the stored "id", whatever the file is called.
Result<ObjectInstance> load_object(std::string_view id);

inline constexpr std::string_view OBJECTS_FOLDER = "objects";

}  // namespace velmora

namespace velmora::json {

template <>
struct Record<ObjectInstance> {
    static constexpr std::string_view name = "ObjectInstance";
    static constexpr auto fields = std::make_tuple(
        field("id", &ObjectInstance::id, Missing::required),
        field("template_id", &ObjectInstance::template_id, Missing::required),
        field("name", &ObjectInstance::name, Missing::required),
        field("fields", &ObjectInstance::fields, Missing::required),
        field("tags", &ObjectInstance::tags, Missing::standard));
};

}  // namespace velmora::json
