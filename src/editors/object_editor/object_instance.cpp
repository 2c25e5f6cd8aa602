/*
 * Creates, copies, saves and loads objects as pretty-printed JSON files in the objects folder.
 * Unlike documents and notes, a loaded object keeps the identifier stored inside the file.
 */
#include "editors/object_editor/object_instance.hpp"

#include "store/files.hpp"

namespace velmora {

ObjectInstance new_blank_object() {
    ObjectInstance object;
    object.id = new_id();
    // A blank object starts with an empty fields map; only a template fills it.
    object.template_id = std::string(BLANK_OBJECT_TEMPLATE_ID);
    object.name = "new_object";
    return object;
}

ObjectInstance new_object_from_template(const Template& tmpl) {
    ObjectInstance object;
    object.id = new_id();
    object.template_id = tmpl.id;
    object.name = "new_object";
    for (const FieldDefinition& definition : tmpl.fields) {
        // With two definitions named "a", the second's default replaces the first's, leaving one
        // entry.
        object.fields.insert_or_assign(definition.name, default_field_value(definition.field_type));
    }
    return object;
}

ObjectInstance copy_object_for_editing(const ObjectInstance& object) { return object; }

Status save_object(ObjectInstance& object) {
    auto path = record_path(OBJECTS_FOLDER, object.id);
    if (!path) return std::unexpected(path.error());
    auto text = json::encode(object, json::Form::pretty);
    if (!text) return std::unexpected(text.error());
    if (auto written = write_file_atomic(*path, *text); !written) return written;
    object.saved = true;
    return {};
}

Result<ObjectInstance> load_object(std::string_view id) {
    auto path = record_path(OBJECTS_FOLDER, id);
    if (!path) return std::unexpected(path.error());
    auto text = read_text_file(*path);
    if (!text) return std::unexpected(text.error());
    auto object = json::decode<ObjectInstance>(*text);
    // A decode failure passes through unchanged; only a decoded object is marked saved.
    if (object) object->saved = true;
    return object;
}

}  // namespace velmora
