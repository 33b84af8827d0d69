/*
 * Builds JSON answers by appending to one string, with no document tree in between. Small helpers
 * write escaped text, numbers and member names, and the writer class uses them to add one record
 * after another. A writer's constructor opens the envelope, the add calls fill its array, and
 * finish closes it and gives the text away, so the calls must come in that order. The changes feed
 * is put together apart from the writer, through a sorted map. Nothing here checks the result, so
 * commas, quotes and key order rest on the sequence of the appends.
 */
#include "tools/testserver/ItemListJson.h"

#include <charconv>
#include <cstdio>

namespace testserver {

namespace {

// The text's bytes, escaped as JSON strings need them.
void appendEscaped(std::string &out, const std::string &text)
{
    // Runs are copied whole: for a"b the quote at index 1 flushes "a", sets this to 2 and adds the
    // escape, and the append after the loop brings "b".
    size_t plain = 0; // start of the run of bytes that need no escape
    for (size_t i = 0; i < text.size(); ++i) {
        // Unsigned, so that UTF-8 bytes from 0x80 up pass through unchanged; as negative chars
        // they would fall below 0x20 and be escaped.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(text, plain, i - plain);
        plain = i + 1;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(c));
            out += escaped;
        }
        }
    }
    // When the last byte was escaped, the start equals the size, which append accepts and adds
    // nothing.
    out.append(text, plain, std::string::npos);
}

void appendText(std::string &out, const std::string &text)
{
    out += '"';
    appendEscaped(out, text);
    out += '"';
}

// Takes the length from the array type, less the terminator, so pass string literals only, not
// partly filled buffers.
template<size_t N>
void appendLiteral(std::string &out, const char (&text)[N])
{
    out.append(text, N - 1);
}

void appendInteger(std::string &out, qint64 value)
{
    // The longest qint64 has 20 characters with its sign, so the conversion can't run out of room
    // and its error code is not looked at.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, size_t(end - digits));
}

// The key goes out unescaped, so it must hold no quote, backslash or control character. Pass true
// for `first` only right after an opening brace, or the object starts with a comma.
void appendMember(std::string &out, const char *key, bool first = false)
{
    if (!first)
        out += ',';
    out += '"';
    out += key;
    appendLiteral(out, "\":");
}

void appendNumber(std::string &out, const char *key, qint64 value)
{
    appendMember(out, key);
    appendInteger(out, value);
}

} // namespace

// addFile spells out the same path and parameters piece by piece; change both together.
std::string downloadUrl(const std::string &baseUrl, qint64 id, int urlGeneration)
{
    return baseUrl + "/sapi/download/file?action=get&id=" + std::to_string(id) + "&v=" + std::to_string(urlGeneration);
}

ItemListJsonWriter::ItemListJsonWriter(const char *arrayKey, size_t expected)
{
    // Only a size guess to spare regrowth: 1000 records reserve 384032 bytes, and longer records
    // still fit.
    m_out.reserve(32 + expected * 384);
    m_out += "{\"data\":{\"";
    m_out += arrayKey;
    m_out += "\":[";
}

void ItemListJsonWriter::addFile(const StoredItem &file, const std::string &baseUrl, int urlGeneration)
{
    std::string &out = m_out;
    out += m_first ? "{" : ",{";
    m_first = false;
    appendMember(out, "creationdate", true);
    appendInteger(out, file.creationDate);
    appendNumber(out, "date", file.date);
    appendMember(out, "etag");
    appendText(out, file.etag);
    appendNumber(out, "folder", file.parentId);
    appendMember(out, "id");
    // A file's id is a string, "id":"1000", while its folder and a folder record's own id are
    // plain numbers.
    out += '"';
    appendInteger(out, file.id);
    out += '"';
    appendNumber(out, "modificationdate", file.modificationDate);
    appendMember(out, "name");
    appendText(out, file.name);
    appendNumber(out, "size", file.size());
    appendMember(out, "status");
    appendText(out, file.uploadStatus);
    // The link as downloadUrl makes it; only the base can hold a byte to escape.
    appendMember(out, "url");
    out += '"';
    appendEscaped(out, baseUrl);
    appendLiteral(out, "/sapi/download/file?action=get&id=");
    appendInteger(out, file.id);
    appendLiteral(out, "&v=");
    appendInteger(out, urlGeneration);
    out += '"';
    out += '}';
}

void ItemListJsonWriter::addFolder(const StoredItem &folder)
{
    std::string &out = m_out;
    out += m_first ? "{" : ",{";
    m_first = false;
    appendMember(out, "access", true);
    out += "\"readwrite\"";
    appendNumber(out, "date", folder.date);
    appendMember(out, "devicename");
    appendText(out, folder.deviceName);
    appendNumber(out, "id", folder.id);
    appendMember(out, "linkallowed");
    out += "true";
    // A link id of 0 means no link: the member is left out and the type below becomes "plain".
    if (folder.linkId)
        appendNumber(out, "linkid", folder.linkId);
    appendMember(out, "magic");
    out += folder.magic ? "true" : "false";
    appendMember(out, "name");
    appendText(out, folder.name);
    // Magic folders are sent without a parent.
    if (!folder.magic)
        appendNumber(out, "parentid", folder.parentId);
    appendMember(out, "shareallowed");
    out += "true";
    appendMember(out, "type");
    out += folder.linkId ? "\"link\"" : "\"plain\"";
    out += '}';
}

// Closes the array and both objects; with no records the text is {"data":{"media":[]}}. The buffer
// is moved out, not copied, so the writer must not be used afterwards.
std::string ItemListJsonWriter::finish()
{
    m_out += "]}}";
    return std::move(m_out);
}

std::string changesJson(const ServerState::ChangeSet &changes, const std::vector<std::string> &types,
                        bool announceProfile, bool announceFeatures, qint64 requestTime, qint64 responseTime)
{
    // Members in key order, as Qt writes them.
    std::map<std::string, std::string> data;
    for (const std::string &type : types) {
        // A type without changes gets no member at all, rather than an empty object.
        const auto found = changes.sources.find(type);
        if (found == changes.sources.end() || found->second.empty())
            continue;
        const ServerState::SourceChanges &source = found->second;
        std::string lists = "{";
        // Pointers keep the id lists from being copied, and the letters stand in sorted order.
        // Deleted 3 and added 5 and 7 give {"D":[3],"N":[5,7]}.
        for (const auto &list : {std::make_pair("D", &source.deleted), std::make_pair("N", &source.added),
                                 std::make_pair("S", &source.trashed), std::make_pair("U", &source.updated)}) {
            if (list.second->empty())
                continue;
            // The opening brace alone has size 1, so anything longer already holds a list.
            if (lists.size() > 1)
                lists += ',';
            lists += '"';
            lists += list.first;
            lists += "\":[";
            for (size_t i = 0; i < list.second->size(); ++i) {
                if (i)
                    lists += ',';
                lists += std::to_string((*list.second)[i]);
            }
            lists += ']';
        }
        lists += '}';
        data[type] = std::move(lists);
    }
    // The two flags alone decide this, not the change set's own profile and feature marks.
    std::string announced;
    if (announceProfile)
        announced = "{\"type\":\"profile\"}";
    if (announceFeatures)
        announced += std::string(announced.empty() ? "" : ",") + "{\"type\":\"feature\"}";
    if (!announced.empty())
        data["changes"] = "[" + announced + "]";

    std::string out = "{\"data\":{";
    bool first = true;
    for (const auto &member : data) {
        if (!first)
            out += ',';
        first = false;
        // The name is escaped here, but the value is finished JSON and goes in as it is.
        appendText(out, member.first);
        out += ':';
        out += member.second;
    }
    out += "},\"requesttime\":" + std::to_string(requestTime) + ",\"responsetime\":" + std::to_string(responseTime) + "}";
    return out;
}

std::string fileListJson(const std::vector<StoredItem> &files, const std::string &baseUrl, int urlGeneration)
{
    ItemListJsonWriter writer("media", files.size());
    for (const StoredItem &file : files)
        writer.addFile(file, baseUrl, urlGeneration);
    return writer.finish();
}

std::string folderListJson(const std::vector<StoredItem> &folders)
{
    ItemListJsonWriter writer("folders", folders.size());
    for (const StoredItem &folder : folders)
        writer.addFolder(folder);
    return writer.finish();
}

} // namespace testserver
