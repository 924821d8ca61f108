/*
 * Builds an XML element tree from a dictionary, recursing into nested dictionaries and writing
 * numbers and flags as decimal text.
 */
#include "network/ZUVXMLAdditions.h"

#include "core/cs/ZUVCSLog.h"

#include <charconv>

std::string decimalTextOfNumber(const zuv::Value &number) {
    if (number.isBool()) return number.toBool() ? "1" : "0";
    if (number.isInteger()) return std::to_string(number.toInteger());
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, number.toReal());
    // to_chars writes no terminating zero, so the text's end has to come from result.ptr.
    return std::string(buffer, result.ptr);
}

zuv::XMLNodePtr XMLWithRootTag(const zuv::Value::Dictionary &dictionary, const std::string &tag) {
    zuv::XMLNodePtr root = zuv::XMLNode::element(tag);
    // Children follow the dictionary's iteration order; an empty dictionary gives an element
    // without children.
    for (const auto &[key, value] : dictionary) {
        if (value.isString()) root->addChild(zuv::XMLNode::element(key, value.toString()));
        else if (value.isNumber() || value.isBool()) root->addChild(zuv::XMLNode::element(key, decimalTextOfNumber(value)));
        else if (const auto *nested = value.dictionary()) root->addChild(XMLWithRootTag(*nested, key));
        else ZUVCSLog("Can't encode type %s", zuv::Value::typeName(value.type()));
    }
    return root;
}
