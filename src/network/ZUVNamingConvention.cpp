/*
 * Moves naming conventions between in-memory objects and three outside forms: XML elements,
 * archive dictionaries and a one-line text. Each reader starts from a fresh object and overwrites
 * its fields, and each writer walks the same fields, so a new field has to be added to both
 * directions of XML and archive. A convention holds its entries through shared pointers, so an
 * entry changed through one holder changes for the others too. Numbers from outside pass through
 * two clamping helpers before they reach the 32-bit members. The text form carries only identifier
 * and entry type; its parser fills in the rest with fixed values.
 */
#include "network/ZUVNamingConvention.h"

#include "platform/base/ZUVStringValues.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace {

// A text field from its single child element; left as it is otherwise.
void readText(const zuv::XMLNode &element, const char *name, std::string &field) {
    // Leaving the field alone keeps the member default: a convention element without
    // separatorString still ends up with "_".
    if (auto text = element.textFromSingleChildElementWithName(name)) field = std::move(*text);
}

// A decimal number from its single child element; 0 when there is none.
int64_t readNumber(const zuv::XMLNode &element, const char *name) {
    return zuv::longLongValue(element.textFromSingleChildElementWithName(name, ""));
}

// Clamps instead of casting, because a plain cast would wrap: 4294967296 becomes 4294967295 here,
// not 0, and -5 becomes 0.
uint32_t toUnsigned32(int64_t number) { return uint32_t(std::clamp<int64_t>(number, 0, UINT32_MAX)); }
int32_t toSigned32(int64_t number) { return int32_t(std::clamp<int64_t>(number, INT32_MIN, INT32_MAX)); }

// A missing key gives an empty string, which then replaces the member default. This differs from
// readText: an archive without separatorString yields an empty separator.
std::string archivedText(const zuv::Value &archive, const char *key) {
    const zuv::Value *value = archive.find(key);
    return value ? value->toString() : std::string();
}

// A missing key counts as 0, as a missing element does in readNumber.
int64_t archivedNumber(const zuv::Value &archive, const char *key) {
    const zuv::Value *value = archive.find(key);
    return value ? value->toInteger() : 0;
}

} // namespace

// ---- entries ------------------------------------------------------------------------------------

ZUVNamingConventionEntry::Ptr ZUVNamingConventionEntry::entryWithObjectName(std::string objectName,
                                                                            std::string labelName,
                                                                            std::string currentValue, bool visible,
                                                                            int32_t type) {
    auto entry = std::make_shared<ZUVNamingConventionEntry>();
    entry->objectName_ = std::move(objectName);
    entry->labelName_ = std::move(labelName);
    entry->currentValue_ = std::move(currentValue);
    entry->visible_ = visible;
    entry->type_ = type;
    return entry;
}

// The type is kTypeValue, yet isMetaEntry answers true for this entry, because that test looks at
// the identifier alone.
ZUVNamingConventionEntry::Ptr ZUVNamingConventionEntry::channelEntry() {
    return entryWithObjectName("Channel", "Channel", "Channel", false, kTypeValue);
}

ZUVNamingConventionEntry::Ptr ZUVNamingConventionEntry::defaultEntry() {
    return entryWithObjectName("Name", "Name", "Name", true, kTypeValue);
}

ZUVNamingConventionEntry::Ptr ZUVNamingConventionEntry::entryWithXMLElement(const zuv::XMLNode &element) {
    // Text elements that are absent leave the new entry's strings empty, and an absent type reads
    // as 0, which is kTypeValue.
    auto entry = std::make_shared<ZUVNamingConventionEntry>();
    readText(element, "objectName", entry->objectName_);
    readText(element, "labelName", entry->labelName_);
    readText(element, "currentValue", entry->currentValue_);
    entry->visible_ = zuv::boolValue(element.textFromSingleChildElementWithName("visible", ""));
    entry->type_ = toSigned32(readNumber(element, "type"));
    return entry;
}

zuv::XMLNodePtr ZUVNamingConventionEntry::encodeToXML() const {
    zuv::XMLNodePtr element = zuv::XMLNode::element("entry");
    element->addChild(zuv::XMLNode::element("objectName", objectName_));
    element->addChild(zuv::XMLNode::element("labelName", labelName_));
    element->addChild(zuv::XMLNode::element("currentValue", currentValue_));
    element->addChild(zuv::XMLNode::element("visible", visible_ ? "1" : "0"));
    element->addChild(zuv::XMLNode::element("type", std::to_string(type_)));
    return element;
}

ZUVNamingConventionEntry::Ptr ZUVNamingConventionEntry::entryWithArchive(const zuv::Value &archive) {
    // The lookup may return null, so the pointer is tested before toBool; an archive without the
    // key gives a hidden entry.
    const zuv::Value *visible = archive.find("visible");
    return entryWithObjectName(archivedText(archive, "objectName"), archivedText(archive, "labelName"),
                               archivedText(archive, "currentValue"), visible && visible->toBool(),
                               toSigned32(archivedNumber(archive, "type")));
}

zuv::Value ZUVNamingConventionEntry::encodeToArchive() const {
    return zuv::Value::Dictionary{{"objectName", objectName_},
                                  {"labelName", labelName_},
                                  {"currentValue", currentValue_},
                                  {"visible", visible_},
                                  {"type", type_}};
}

zuv::Value::Dictionary ZUVNamingConventionEntry::dictionaryRepresentation() const {
    return {{objectName_, zuv::Value(currentValue_)}};
}

// ---- conventions ---------------------------------------------------------------------------------

ZUVNamingConvention::Ptr ZUVNamingConvention::create(std::string name) {
    // The constructor is private, so std::make_shared cannot reach it; the object is built here
    // and handed straight to the shared pointer.
    return Ptr(new ZUVNamingConvention(std::move(name)));
}

ZUVNamingConvention::Ptr ZUVNamingConvention::conventionWithXMLElement(const zuv::XMLNode &element) {
    Ptr convention = create();
    readText(element, "name", convention->name_);
    readText(element, "separatorString", convention->separatorString_);
    readText(element, "dateFormatString", convention->dateFormatString_);
    readText(element, "globalVariable", convention->globalVariable_);
    // An absent element gives 0 here, not the member default of 1, because readNumber has no
    // notion of "not present".
    convention->counterStart_ = toUnsigned32(readNumber(element, "counterStart"));
    // Goes through the setter so that an absent, zero or negative number ends as 1: -2 is clamped
    // to 0, which the setter turns into 1.
    convention->setCounterLeadingZeros(toUnsigned32(readNumber(element, "counterLeadingZeros")));
    convention->splitChunkNamingStrategy_ = toSigned32(readNumber(element, "splitChunkNamingStrategy"));
    for (const zuv::XMLNodePtr &entry : element.elementsForName("entry"))
        convention->entries_.push_back(ZUVNamingConventionEntry::entryWithXMLElement(*entry));
    return convention;
}

zuv::XMLNodePtr ZUVNamingConvention::encodeToXML() const {
    zuv::XMLNodePtr element = zuv::XMLNode::element("namingConvention");
    element->addChild(zuv::XMLNode::element("name", name_));
    element->addChild(zuv::XMLNode::element("separatorString", separatorString_));
    element->addChild(zuv::XMLNode::element("dateFormatString", dateFormatString_));
    element->addChild(zuv::XMLNode::element("counterStart", std::to_string(counterStart_)));
    element->addChild(zuv::XMLNode::element("counterLeadingZeros", std::to_string(counterLeadingZeros_)));
    element->addChild(zuv::XMLNode::element("splitChunkNamingStrategy", std::to_string(splitChunkNamingStrategy_)));
    // Written only when set. The reader leaves the member empty when the element is absent, so an
    // empty value still survives the round trip.
    if (!globalVariable_.empty()) element->addChild(zuv::XMLNode::element("globalVariable", globalVariable_));
    for (const auto &entry : entries_) element->addChild(entry->encodeToXML());
    return element;
}

ZUVNamingConvention::Ptr ZUVNamingConvention::conventionWithArchive(const zuv::Value &archive) {
    // The name is passed explicitly, so an archive without one gives an empty name and not "New".
    Ptr convention = create(archivedText(archive, "name"));
    convention->separatorString_ = archivedText(archive, "separatorString");
    convention->dateFormatString_ = archivedText(archive, "dateFormatString");
    convention->globalVariable_ = archivedText(archive, "globalVariable");
    convention->counterStart_ = toUnsigned32(archivedNumber(archive, "counterStart"));
    convention->setCounterLeadingZeros(toUnsigned32(archivedNumber(archive, "counterLeadingZeros")));
    convention->splitChunkNamingStrategy_ = toSigned32(archivedNumber(archive, "splitChunkNamingStrategy"));
    // A string under "formatString" wins even if "entries" is there as well. Labels, values and
    // visibility then come from the converter's fixed values, as the text holds none of them.
    if (const zuv::Value *format = archive.find("formatString"); format && format->isString()) {
        convention->entries_ = ZUVNamingConventionConverter::namingConventionEntriesFromFormatString(format->toString());
    } else if (const zuv::Value *entries = archive.find("entries"); entries && entries->array()) {
        // Array items that are not dictionaries are skipped, and the remaining entries keep their
        // order.
        for (const zuv::Value &entry : *entries->array())
            if (entry.isDictionary()) convention->entries_.push_back(ZUVNamingConventionEntry::entryWithArchive(entry));
    }
    return convention;
}

zuv::Value ZUVNamingConvention::encodeToArchive() const {
    zuv::Value::Array entries;
    // Entries are written in list order, which is the order of the parts in the name.
    // "formatString" is not written, so the reader takes the "entries" branch for this output.
    for (const auto &entry : entries_) entries.push_back(entry->encodeToArchive());
    return zuv::Value::Dictionary{{"name", name_},
                                  {"separatorString", separatorString_},
                                  {"dateFormatString", dateFormatString_},
                                  {"globalVariable", globalVariable_},
                                  {"counterStart", counterStart_},
                                  {"counterLeadingZeros", counterLeadingZeros_},
                                  {"splitChunkNamingStrategy", splitChunkNamingStrategy_},
                                  {"entries", std::move(entries)}};
}

// A linear search by exact, case-sensitive identifier. The result is the stored object itself, so
// changing it changes the convention.
ZUVNamingConventionEntry::Ptr ZUVNamingConvention::entryForName(const std::string &objectName) const {
    for (const auto &entry : entries_)
        if (entry->objectName() == objectName) return entry;
    return nullptr;
}

// Null is dropped because the encoders, the search and validate dereference each element without a
// test.
void ZUVNamingConvention::addEntry(const ZUVNamingConventionEntry::Ptr &entry) {
    if (entry) entries_.push_back(entry);
}

// Compares pointers, not contents: an entry with equal fields but its own object stays, while an
// object added twice is removed in both places. Null or an unknown entry changes nothing.
void ZUVNamingConvention::removeEntry(const ZUVNamingConventionEntry::Ptr &entry) { std::erase(entries_, entry); }

// Changes the shared entry objects in place, so other holders of the same entry see the filled-in
// value. Identifier and type must both match; a fixed text "Name" is left alone.
void ZUVNamingConvention::validate() {
    for (const auto &entry : entries_)
        if (entry->type() == ZUVNamingConventionEntry::kTypeValue && entry->objectName() == "Name" &&
            entry->currentValue().empty())
            entry->setCurrentValue("Name");
}

// The entry's type plays no part. A kTypeMeta entry with another identifier is not matched, and
// neither is "date", since case counts.
bool ZUVNamingConvention::isMetaEntry(const ZUVNamingConventionEntry &entry) {
    static const std::array<std::string_view, 5> metaNames{"Date", "Counter", "Time", "Channel", "StartTimecode"};
    return std::find(metaNames.begin(), metaNames.end(), entry.objectName()) != metaNames.end();
}

std::string ZUVNamingConvention::debugDescription() const {
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void *>(this));
    std::string text = std::string("<ZUVNamingConvention ") + address + "> name: " + name_ + " entries: (";
    // Builds a list such as "Name=Take, Date=<META>"; the comma is put before each item except the
    // first.
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (i) text += ", ";
        text += entries_[i]->objectName() + "=" + entries_[i]->currentValue();
    }
    return text + ") splitChunkNamingStrategy: " + std::to_string(splitChunkNamingStrategy_);
}

// ---- the compact text form -------------------------------------------------------------------------

std::string ZUVNamingConventionConverter::formatStringFromNamingConvention(const ZUVNamingConvention &convention) {
    std::string format;
    const auto &entries = convention.entries();
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto &entry = *entries[i];
        switch (entry.type()) {
        case ZUVNamingConventionEntry::kTypeValue: format += "%" + entry.objectName(); break;
        case ZUVNamingConventionEntry::kTypeMeta: format += "!" + entry.objectName(); break;
        case ZUVNamingConventionEntry::kTypeFixedText: format += entry.objectName(); break;
        default: break;
        }
        // The comma stands between entries only. One after the last entry would be read back as an
        // additional, empty fixed text.
        if (i + 1 < entries.size()) format += ",";
    }
    return format;
}

// Splits at each comma and picks the entry type from the first character of the part.
// "%Name,_,!Date" has commas at 5 and 7, so the parts start at 0, 6 and 8 and become a value, a
// fixed text and a meta entry. An empty string has no comma and gives a single fixed-text entry
// with an empty identifier.
ZUVNamingConvention::EntryList
ZUVNamingConventionConverter::namingConventionEntriesFromFormatString(const std::string &format) {
    ZUVNamingConvention::EntryList entries;
    size_t start = 0;
    while (true) {
        size_t comma = format.find(',', start);
        std::string part = format.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // The emptiness test comes first because part[0] is looked at next; two commas in a row
        // produce such an empty part, which becomes fixed text.
        if (!part.empty() && part[0] == '!') {
            // The prefix is cut off, so "!Date" is stored as "Date", the spelling isMetaEntry
            // compares with. Label and value are placeholders.
            entries.push_back(ZUVNamingConventionEntry::entryWithObjectName(part.substr(1), "<META>", "<META>", false,
                                                                            ZUVNamingConventionEntry::kTypeMeta));
        } else if (!part.empty() && part[0] == '%') {
            std::string name = part.substr(1);
            // Identifier, label and value all start out as the same text, and of the three kinds
            // this is the one made visible.
            entries.push_back(
                ZUVNamingConventionEntry::entryWithObjectName(name, name, name, true, ZUVNamingConventionEntry::kTypeValue));
        } else {
            entries.push_back(ZUVNamingConventionEntry::entryWithObjectName(part, part, part, false,
                                                                            ZUVNamingConventionEntry::kTypeFixedText));
        }
        // The exit comes after the part is stored, so the text behind the last comma is not lost.
        if (comma == std::string::npos) break;
        // After a trailing comma start equals the string's length, which substr still accepts,
        // returning an empty part.
        start = comma + 1;
    }
    return entries;
}
