/*
 * Turns string-keyed dictionaries and arrays of values into XML elements and reads such elements
 * back. The writers and elementForKey get their text from textOf, so a value looks the same
 * wherever it is written, and an empty answer from it sends the writers on to nested values or to
 * the log. Types are not kept: the readers give strings for leaves, so an integer 5 comes back as
 * "5".
 */
#include "inputkit/ZUVAdditions.h"

#include "core/cs/ZUVCSLog.h"

#include <charconv>
#include <optional>

namespace ZUVAdditions {
namespace {

using zuv::Value;
using zuv::XMLNode;
using zuv::XMLNodePtr;

// The text a string or number is written as; none for other values.
std::optional<std::string> textOf(const Value &value) {
    switch (value.type()) {
    case Value::Type::String: return value.toString();
    case Value::Type::Bool: return value.toBool() ? "1" : "0";
    case Value::Type::Integer: return std::to_string(value.toInteger());
    case Value::Type::Real: {
        char text[32];
        // Without a format, to_chars writes the shortest text that reads back as the same double,
        // whatever the locale: 0.1 gives "0.1". That takes at most 24 characters, so 32 suffice.
        auto [end, ec] = std::to_chars(text, text + sizeof text, value.toReal());
        return ec == std::errc() ? std::string(text, end) : std::string();
    }
    default: return std::nullopt;
    }
}

void logUnencodable(const Value &value) { ZUVCSLog("Can't encode type %s", Value::typeName(value.type())); }

} // namespace

XMLNodePtr XMLWithRootTag(const Value::Dictionary &dictionary, const std::string &root,
                          const ArrayIteratorElementName &arrayIteratorElementName) {
    XMLNodePtr element = XMLNode::element(root);
    for (const auto &[key, value] : dictionary) {
        if (auto text = textOf(value)) {
            element->addChild(XMLNode::element(key, std::move(*text)));
        } else if (const Value::Dictionary *nested = value.dictionary()) {
            // The namer is not passed down, so arrays inside a nested dictionary are left out even
            // when the caller gave one.
            element->addChild(XMLWithRootTag(*nested, key));
        } else if (const Value::Array *array = value.array()) {
            if (!arrayIteratorElementName) continue;
            XMLNodePtr list = XMLNode::element(key);
            const std::string entryName = arrayIteratorElementName(*array);
            for (const Value &entry : *array) {
                if (auto text = textOf(entry)) {
                    list->addChild(XMLNode::element(entryName, std::move(*text)));
                } else {
                    logUnencodable(entry);
                }
            }
            element->addChild(list);
        } else {
            logUnencodable(value);
        }
    }
    return element;
}

XMLNodePtr elementForKey(const Value::Dictionary &dictionary, const std::string &key, const std::string &withName) {
    auto found = dictionary.find(key);
    std::optional<std::string> text = found == dictionary.end() ? std::nullopt : textOf(found->second);
    return XMLNode::element(withName, text.value_or(std::string()));
}

Value::Dictionary dictionaryWithXMLElement(const XMLNode &element) {
    Value::Dictionary dictionary;
    for (const XMLNodePtr &child : element.children()) {
        if (!child->isElement()) continue;
        // A dictionary written with one key has one child node, so it comes back as a string; with
        // two keys it comes back as a dictionary.
        if (child->children().size() < 2) {
            dictionary[child->name()] = child->stringValue();
        } else {
            dictionary[child->name()] = dictionaryWithXMLElement(*child);
        }
    }
    return dictionary;
}

XMLNodePtr encodeToXMLWithRootName(const Value::Array &array, const std::string &root, const std::string &entryName) {
    XMLNodePtr element = XMLNode::element(root);
    for (const Value &entry : array) {
        if (auto text = textOf(entry)) {
            element->addChild(XMLNode::element(entryName, std::move(*text)));
        } else {
            logUnencodable(entry);
        }
    }
    return element;
}

Value::Array arrayWithXMLElement(const XMLNode &element) {
    Value::Array array;
    // There is no isElement() check here, unlike in dictionaryWithXMLElement, so a text node
    // between the elements becomes an entry too.
    for (const XMLNodePtr &child : element.children()) array.emplace_back(child->stringValue());
    return array;
}

} // namespace ZUVAdditions
