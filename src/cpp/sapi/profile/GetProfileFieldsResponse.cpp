/*
 * Parses the profile field list by walking down data, profile and fields, then appending one entry
 * per array element. parseDocument handles text that cannot be read, and wrongBody supplies the
 * result for a document of another shape.
 */
#include "sapi/profile/GetProfileFieldsResponse.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace Sapi {

namespace {
const char *const DATA_KEY = "data";
const char *const PROFILE_KEY = "profile";
const char *const FIELDS_ARRAY_KEY = "fields";
const char *const FIELD_NAME_KEY = "name";
const char *const FIELD_EDITABLE_KEY = "editable";
} // namespace

bool GetProfileFieldsResponse::fromJson(const std::string &text)
{
    QJsonDocument document;
    if (!parseDocument(text, document))
        return false;
    const QJsonObject data = document.object().value(DATA_KEY).toObject();
    const QJsonObject profile = data.value(PROFILE_KEY).toObject();
    // Qt yields an empty object for a missing or mistyped parent, so this one array check covers
    // each level above it.
    const QJsonValue fields = profile.value(FIELDS_ARRAY_KEY);
    if (!fields.isArray())
        return wrongBody(document);
    for (const QJsonValue &value : fields.toArray()) {
        const QJsonObject element = value.toObject();
        if (!element.contains(FIELD_NAME_KEY) || !element.contains(FIELD_EDITABLE_KEY))
            return wrongBody(document);
        ProfileField field;
        field.name = element.value(FIELD_NAME_KEY).toString().toStdString();
        // Only a JSON true makes a field editable; the string "true" or the number 1 reads as
        // false.
        field.editable = element.value(FIELD_EDITABLE_KEY).toBool(false);
        m_fields.push_back(field);
    }
    return true;
}

} // namespace Sapi
