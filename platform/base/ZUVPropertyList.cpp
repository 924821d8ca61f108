#include "platform/base/ZUVPropertyList.h"

#include "platform/base/ZUVFileIO.h"
#include "platform/base/ZUVStringHelpers.h"

#include <libxml/parser.h>
#include <libxml/tree.h>


#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace zuv {

namespace {

constexpr int kMaxDepth = 512;

struct Reader {
    std::string error;

    bool fail(const xmlNode *node, const std::string &message) {
        if (error.empty())
            error = node ? "line " + std::to_string(xmlGetLineNo(node)) + ": " + message : message;
        return false;
    }

    static bool named(const xmlNode *node, const char *name) {
        return node && node->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char *>(node->name), name) == 0;
    }

    static std::string text(const xmlNode *node) {
        xmlChar *content = xmlNodeGetContent(node);
        std::string s = content ? reinterpret_cast<const char *>(content) : "";
        xmlFree(content);
        return s;
    }

    static bool isBlank(const xmlNode *node) {
        if (node->type == XML_COMMENT_NODE || node->type == XML_PI_NODE) return true;
        if (node->type != XML_TEXT_NODE) return false;
        for (const xmlChar *c = node->content; c && *c; ++c)
            if (*c != ' ' && *c != '\t' && *c != '\n' && *c != '\r') return false;
        return true;
    }

    // The next element child at or after node, failing on stray text.
    const xmlNode *nextElement(const xmlNode *node) {
        for (; node; node = node->next) {
            if (node->type == XML_ELEMENT_NODE) return node;
            if (!isBlank(node)) {
                fail(node, "unexpected text");
                return nullptr;
            }
        }
        return nullptr;
    }

    bool parseInteger(const xmlNode *node, Value &out) {
        std::string t(trimmed(text(node)));
        const char *begin = t.data(), *end = t.data() + t.size();
        if (begin != end && *begin == '+') ++begin;
        int64_t v = 0;
        auto [ptr, ec] = std::from_chars(begin, end, v);
        if (ec != std::errc() || ptr != end || begin == end) return fail(node, "bad integer \"" + t + "\"");
        out = Value(v);
        return true;
    }

    bool parseReal(const xmlNode *node, Value &out) {
        std::string t(trimmed(text(node)));
        std::string lower;
        for (char c : t) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        if (lower == "nan") return out = Value(std::nan("")), true;
        if (lower == "+infinity" || lower == "infinity" || lower == "+inf" || lower == "inf")
            return out = Value(HUGE_VAL), true;
        if (lower == "-infinity" || lower == "-inf") return out = Value(-HUGE_VAL), true;
        const char *begin = t.data(), *end = t.data() + t.size();
        if (begin != end && *begin == '+') ++begin;
        double v = 0;
        auto [ptr, ec] = std::from_chars(begin, end, v);
        if (ec != std::errc() || ptr != end || begin == end) return fail(node, "bad real \"" + t + "\"");
        out = Value(v);
        return true;
    }

    bool parseDict(const xmlNode *node, Value &out, int depth) {
        Value::Dictionary dict;
        for (const xmlNode *child = nextElement(node->children); child; child = nextElement(child->next)) {
            if (!named(child, "key")) return fail(child, "dictionary entry without <key>");
            std::string key = text(child);
            const xmlNode *valueNode = nextElement(child->next);
            if (!valueNode) return error.empty() ? fail(child, "key \"" + key + "\" without value") : false;
            Value v;
            if (!parseValue(valueNode, v, depth + 1)) return false;
            dict.insert_or_assign(std::move(key), std::move(v)); // a repeated key keeps its last value
            child = valueNode;
        }
        if (!error.empty()) return false;
        out = Value(std::move(dict));
        return true;
    }

    bool parseArray(const xmlNode *node, Value &out, int depth) {
        Value::Array items;
        for (const xmlNode *child = nextElement(node->children); child; child = nextElement(child->next)) {
            Value v;
            if (!parseValue(child, v, depth + 1)) return false;
            items.push_back(std::move(v));
        }
        if (!error.empty()) return false;
        out = Value(std::move(items));
        return true;
    }

    bool parseValue(const xmlNode *node, Value &out, int depth) {
        if (depth > kMaxDepth) return fail(node, "nesting too deep");
        if (named(node, "dict")) return parseDict(node, out, depth);
        if (named(node, "array")) return parseArray(node, out, depth);
        if (named(node, "string")) return out = Value(text(node)), true;
        if (named(node, "integer")) return parseInteger(node, out);
        if (named(node, "real")) return parseReal(node, out);
        if (named(node, "true")) return out = Value(true), true;
        if (named(node, "false")) return out = Value(false), true;
        if (named(node, "data")) {
            Value::Data bytes;
            if (!base64Decode(text(node), bytes)) return fail(node, "bad base64 data");
            return out = Value(std::move(bytes)), true;
        }
        if (named(node, "date")) {
            Value::Date date;
            std::string t(trimmed(text(node)));
            if (!parseISO8601(t, date)) return fail(node, "bad date \"" + t + "\"");
            return out = Value(date), true;
        }
        return fail(node, std::string("unknown element <") + reinterpret_cast<const char *>(node->name) + ">");
    }
};

void escapeInto(std::string &out, std::string_view text) {
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
}

std::string formatReal(double d) {
    if (std::isnan(d)) return "nan";
    if (std::isinf(d)) return d > 0 ? "+infinity" : "-infinity";
    char buffer[64];
    auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, d);
    return std::string(buffer, ec == std::errc() ? ptr : buffer);
}

bool writeValue(std::string &out, const Value &value, int indent, std::string *error) {
    std::string tabs(indent, '\t');
    out += tabs;
    switch (value.type()) {
    case Value::Type::Null:
        if (error) *error = "a null value has no property-list form";
        return false;
    case Value::Type::Bool: out += value.toBool() ? "<true/>\n" : "<false/>\n"; return true;
    case Value::Type::Integer: out += "<integer>" + std::to_string(value.toInteger()) + "</integer>\n"; return true;
    case Value::Type::Real: out += "<real>" + formatReal(value.toReal()) + "</real>\n"; return true;
    case Value::Type::String:
        out += "<string>";
        escapeInto(out, value.toString());
        out += "</string>\n";
        return true;
    case Value::Type::Data:
        out += "<data>" + base64Encode(value.data()->data(), value.data()->size()) + "</data>\n";
        return true;
    case Value::Type::Date: out += "<date>" + formatISO8601(*value.date()) + "</date>\n"; return true;
    case Value::Type::Array:
        if (value.array()->empty()) return out += "<array/>\n", true;
        out += "<array>\n";
        for (const Value &item : *value.array())
            if (!writeValue(out, item, indent + 1, error)) return false;
        out += tabs + "</array>\n";
        return true;
    case Value::Type::Dictionary:
        if (value.dictionary()->empty()) return out += "<dict/>\n", true;
        out += "<dict>\n";
        for (const auto &[key, item] : *value.dictionary()) {
            out += tabs + "\t<key>";
            escapeInto(out, key);
            out += "</key>\n";
            if (!writeValue(out, item, indent + 1, error)) return false;
        }
        out += tabs + "</dict>\n";
        return true;
    }
    return false;
}

} // namespace

std::optional<Value> parseXMLPropertyList(std::string_view bytes, std::string *error) {
    Reader reader;
    std::optional<Value> result;
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (!ctxt) {
        if (error) *error = "out of memory";
        return result;
    }
    // No network, no DTD loading, no entity substitution, no messages on stderr.
    xmlDocPtr doc = xmlCtxtReadMemory(ctxt, bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr,
                                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!doc) {
        const xmlError *e = xmlCtxtGetLastError(ctxt);
        reader.error = std::string("not well-formed XML") +
                       (e && e->message ? ": " + std::string(trimmed(e->message)) : "");
    } else {
        const xmlNode *root = xmlDocGetRootElement(doc);
        const xmlNode *top = nullptr;
        if (Reader::named(root, "plist")) {
            top = reader.nextElement(root->children);
            if (top && reader.nextElement(top->next)) reader.fail(top->next, "more than one top-level value");
            else if (!top && reader.error.empty()) reader.fail(root, "empty <plist>");
        } else if (root) {
            top = root; // a bare value without the <plist> wrapper
        } else {
            reader.fail(nullptr, "no root element");
        }
        Value v;
        if (reader.error.empty() && top && reader.parseValue(top, v, 0)) result = std::move(v);
        xmlFreeDoc(doc);
    }
    xmlFreeParserCtxt(ctxt);
    if (!result && error) *error = reader.error;
    return result;
}

std::optional<Value> readPropertyListFile(const std::string &path, std::string *error) {
    auto bytes = readFileBytes(path);
    if (!bytes) {
        if (error) *error = "cannot open " + path;
        return std::nullopt;
    }
    std::string message;
    auto value = parsePropertyList(*bytes, &message);
    if (!value && error) *error = path + ": " + message;
    return value;
}

std::optional<Value> parsePropertyList(std::string_view bytes, std::string *error) {
    if (bytes.substr(0, 8) == "bplist00") return parseBinaryPropertyList(bytes, error);
    return parseXMLPropertyList(bytes, error);
}

std::optional<Value> parsePropertyList(std::string_view bytes, PropertyListFormat &format, std::string *error) {
    format = bytes.substr(0, 8) == "bplist00" ? PropertyListFormat::Binary : PropertyListFormat::XML;
    return parsePropertyList(bytes, error);
}

std::optional<std::string> writePropertyList(const Value &value, PropertyListFormat format, std::string *error) {
    return format == PropertyListFormat::Binary ? writeBinaryPropertyList(value, error)
                                                : writeXMLPropertyList(value, error);
}

std::optional<std::string> writeXMLPropertyList(const Value &value, std::string *error) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                      "<plist version=\"1.0\">\n";
    if (!writeValue(out, value, 0, error)) return std::nullopt;
    out += "</plist>\n";
    return out;
}

bool writePropertyListFile(const std::string &path, const Value &value, std::string *error) {
    auto text = writeXMLPropertyList(value, error);
    if (!text) return false;
    return replaceFileContents(path, *text, error);
}

} // namespace zuv
