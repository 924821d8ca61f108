// Node XML: the "node" and "attribute" elements in which schedules are saved
// and travel between the programs. Numbers are written in the "C" forms
// ("%d", "%u", and "%f" with six decimals) whatever the process locale;
// booleans as "T" and "F".
#include "model/ZUVProjectNode.h"

#include "model/ZUVProjectColourHelper.h"
#include "model/ZUVProjectContainer.h"
#include "model/ZUVProjectDay.h"
#include "model/ZUVProjectPlay.h"
#include "model/ZUVProjectRTContainer.h"
#include "model/ZUVProjectRTNode.h"
#include "model/ZUVProjectTrack.h"
#include "model/ZUVProjectTrigger.h"
#include "model/ZUVProjectWorkflow.h"
#include "platform/base/ZUVStringValues.h"

#include <charconv>
#include <string>

namespace {

using zuv::XMLNode;
using zuv::XMLNodePtr;

// "%f": fixed notation with six decimals, never the locale's decimal separator.
std::string fixed6(double value) {
    // The longest finite double in this form has a sign, 309 digits, a point and six decimals, 317
    // characters in all, so 400 always suffices. The text is not null-terminated; result.ptr marks
    // its end.
    char text[400];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
    return result.ec == std::errc() ? std::string(text, result.ptr) : std::string("0.000000");
}

// The fallback is used only when the attribute is absent. An attribute that is present but empty
// comes back as an empty string.
std::string text(const XMLNode &element, std::string_view attribute, std::string fallback = {}) {
    const std::string *value = element.attribute(attribute);
    return value ? *value : fallback;
}

// The text of the single child element of that name, or none.
std::optional<std::string> singleChildText(const XMLNode &element, std::string_view name) {
    return element.textFromSingleChildElementWithName(name);
}

// Exact comparison is enough here, because a bound missing from the XML is filled in with these
// same constants. Writer and reader both use this test to choose between plain text and child
// elements, so the two must stay in step.
bool isDefaultRange(double minimum, double maximum) {
    return minimum == ZUVProjectAttribute::kDoubleMinimum && maximum == ZUVProjectAttribute::kDoubleMaximum;
}

// Accepts a '#' hex form, which is the one the encoder writes, or four comma-separated numbers in
// the order red, green, blue, alpha. "1,0,0.5,1" gives a colour; "1,0,0" or an empty string gives
// none.
std::optional<zuv::Color> colourFromText(const std::string &text) {
    if (!text.empty() && text[0] == '#') return ZUVProjectColourHelper::projectColourWithHexRepresentation(text);
    std::vector<std::string_view> parts;
    size_t start = 0;
    // Runs one step past the last character, so the part after the final comma is also collected.
    // An empty text therefore yields one empty part, which fails the count of four.
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == ',') {
            parts.emplace_back(std::string_view(text).substr(start, i - start));
            start = i + 1;
        }
    }
    if (parts.size() != 4) return std::nullopt;
    return ZUVProjectColourHelper::projectColourWithRed(float(zuv::doubleValue(parts[0])), float(zuv::doubleValue(parts[1])),
                                                        float(zuv::doubleValue(parts[2])), float(zuv::doubleValue(parts[3])));
}

// The class number comes from saved text, so any value may arrive here. A number without a case
// gives null, and nodeFromXML then drops that element. A new node class needs a case here before
// its saved nodes can be loaded.
ZUVProjectNode::Ptr makeNodeOfClass(int32_t classType) {
    switch (classType) {
    case ZUVProjectNodeClassDay: return std::make_shared<ZUVProjectDay>();
    case ZUVProjectNodeClassContainer: return std::make_shared<ZUVProjectContainer>();
    case ZUVProjectNodeClassGraphicTrack: return std::make_shared<ZUVProjectGraphicTrack>();
    case ZUVProjectNodeClassVideoTrack: return std::make_shared<ZUVProjectVideoTrack>();
    case ZUVProjectNodeClassPlay: return std::make_shared<ZUVProjectPlay>();
    case ZUVProjectNodeClassTrigger: return std::make_shared<ZUVProjectTrigger>();
    case ZUVProjectNodeClassRTContainer: return std::make_shared<ZUVProjectRTContainer>();
    case ZUVProjectNodeClassRTNode: return std::make_shared<ZUVProjectRTNode>();
    case ZUVProjectNodeClassWorkflow: return std::make_shared<ZUVProjectWorkflow>();
    default: return nullptr;
    }
}

} // namespace

std::string zuvStringRemovingIllegalXMLCharacters(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Plain char may be signed, and then every byte of a multi-byte UTF-8 character would be
        // negative and fail the test below. As unsigned, 0xC3 is 195 and is kept, while 0x01 is
        // dropped.
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 || c == '\t' || c == '\n' || c == '\r') out += c;
    }
    return out;
}

// ---- attributes ------------------------------------------------------------------------------------

XMLNodePtr ZUVProjectAttribute::encodeToXMLWithKey(std::string_view key, uint32_t flags) const {
    // Dictionaries and types outside the known range have no XML form. The null result tells
    // encodeToXMLWithFlags to leave the attribute out.
    if (type_ == ZUVProjectAttributeTypeDictionary || type_ < 0 || type_ > ZUVProjectAttributeTypeTouchpad)
        return nullptr;
    XMLNodePtr e = XMLNode::element("attribute");
    e->setAttribute("key", std::string(key));
    e->setAttribute("type", std::to_string(type_));
    // Written as a signed number because the reader uses intValue: 0x80000000 becomes
    // "-2147483648", and the cast to uint32_t on reading restores the same bits. Zero is left out,
    // since the reader assumes "0".
    if (flags_) e->setAttribute("flags", std::to_string(int32_t(flags_)));
    if (name_) e->setAttribute("name", *name_);
    if (category_) e->setAttribute("category", *category_);
    switch (type_) {
    case ZUVProjectAttributeTypeString:
        e->setStringValue(zuvStringRemovingIllegalXMLCharacters(stringValue().value_or("")));
        break;
    case ZUVProjectAttributeTypeInteger: e->setStringValue(std::to_string(integerValue())); break;
    case ZUVProjectAttributeTypeDouble:
        // With the default range the number is the element's own text. Otherwise it moves into a
        // "value" child, next to whichever bounds differ from the defaults. With only the minimum
        // changed to 1, a value of 2.5 is saved as value "2.500000" and min "1.000000", without a
        // max.
        if (isDefaultRange(doubleMinimumValue(), doubleMaximumValue())) {
            e->setStringValue(fixed6(doubleValue()));
            break;
        }
        e->addChild(XMLNode::element("value", fixed6(doubleValue())));
        if (doubleMinimumValue() != kDoubleMinimum) e->addChild(XMLNode::element("min", fixed6(doubleMinimumValue())));
        if (doubleMaximumValue() != kDoubleMaximum) e->addChild(XMLNode::element("max", fixed6(doubleMaximumValue())));
        break;
    case ZUVProjectAttributeTypeBool: e->setStringValue(boolValue() ? "T" : "F"); break;
    case ZUVProjectAttributeTypeIndex: {
        const auto names = indexValueNames();
        // The short form is possible only without names and with the unlimited maximum, because
        // that is what the reader assumes when there is no "max" child. In the long form "max"
        // must therefore always be written, even when unlimited: it then appears as "-1" and is
        // cast back to 0xFFFFFFFF.
        if (!names && indexMaximumValue() == 0xFFFFFFFFu) {
            e->setStringValue(std::to_string(int32_t(indexValue())));
            break;
        }
        e->addChild(XMLNode::element("value", std::to_string(int32_t(indexValue()))));
        e->addChild(XMLNode::element("max", std::to_string(int32_t(indexMaximumValue()))));
        if (names) {
            XMLNodePtr values = XMLNode::element("values");
            for (const std::string &n : *names) values->addChild(XMLNode::element("string", n));
            e->addChild(values);
        }
        break;
    }
    case ZUVProjectAttributeTypeArray: {
        XMLNodePtr array = XMLNode::element("array");
        for (const ZUVProjectArrayItem &item : arrayValue().value_or(ZUVProjectArray{})) {
            // An item is either a number or a timecode. A null timecode is skipped, so the saved
            // list can be shorter than the one in memory.
            if (const double *number = std::get_if<double>(&item)) array->addChild(XMLNode::element("double", fixed6(*number)));
            else if (const auto &timecode = std::get<ZUVProjectTimecode::Ptr>(item))
                array->addChild(XMLNode::element("timecode", timecode->XMLRepresentation()));
        }
        e->addChild(array);
        break;
    }
    case ZUVProjectAttributeTypeTimecode:
        // The SMPTE flag affects only attributes of this type; timecodes inside an array keep the
        // XML representation. Without a timecode the element is still written, with its key and
        // type but no text.
        if (const auto t = timecodeValue())
            e->setStringValue((flags & ZUVProjectXMLEncodeSMPTE) ? t->SMPTERepresentation() : t->XMLRepresentation());
        break;
    case ZUVProjectAttributeTypeColor:
        if (const auto c = colorValue()) e->setStringValue(ZUVProjectColourHelper::hexRepresentation(*c));
        break;
    case ZUVProjectAttributeTypeButton: e->setStringValue(std::to_string(buttonValue())); break;
    case ZUVProjectAttributeTypeTouchpad: e->setStringValue(std::to_string(touchpadValue())); break;
    default: break;
    }
    return e;
}

ZUVProjectAttribute::Ptr ZUVProjectAttribute::attributeWithXML(const XMLNode &e) {
    const int32_t type = zuv::intValue(text(e, "type", "0"));
    auto a = attributeOfType(type, uint32_t(zuv::intValue(text(e, "flags", "0"))));
    if (const std::string *name = e.attribute("name")) a->name_ = *name;
    if (const std::string *category = e.attribute("category")) a->category_ = *category;
    const std::string own = e.stringValue();
    switch (type) {
    case ZUVProjectAttributeTypeString: a->setStringValue(own); break;
    case ZUVProjectAttributeTypeInteger: a->setIntegerValue(zuv::intValue(own)); break;
    case ZUVProjectAttributeTypeButton: a->setButtonValue(zuv::intValue(own)); break;
    case ZUVProjectAttributeTypeDouble: {
        const auto min = singleChildText(e, "min"), max = singleChildText(e, "max");
        const double minimum = min ? zuv::doubleValue(*min) : kDoubleMinimum;
        const double maximum = max ? zuv::doubleValue(*max) : kDoubleMaximum;
        // Both bounds are set before the value, so setDoubleValue meets the range from the file
        // and not the one the attribute was created with.
        a->setDoubleMinimumValue(minimum);
        a->setDoubleMaximumValue(maximum);
        // Mirrors the writer's choice of form. A ranged number without a "value" child keeps the
        // value it was created with.
        if (isDefaultRange(minimum, maximum)) {
            a->setDoubleValue(zuv::doubleValue(own));
        } else if (const XMLNodePtr value = e.firstElementForName("value")) {
            a->setDoubleValue(zuv::doubleValue(value->stringValue()));
        }
        break;
    }
    case ZUVProjectAttributeTypeBool: a->setBoolValue(zuv::boolValue(own)); break;
    case ZUVProjectAttributeTypeIndex: {
        // The presence of a single "max" child marks the long form. If "value" is missing there,
        // the index becomes 0; the names are set only when at least one was found.
        if (const auto max = singleChildText(e, "max")) {
            a->setIndexMaximumValue(uint32_t(zuv::intValue(*max)));
            const auto value = singleChildText(e, "value");
            a->setIndexValue(value ? uint32_t(zuv::intValue(*value)) : 0);
            std::vector<std::string> names;
            for (const XMLNodePtr &values : e.elementsForName("values"))
                for (const XMLNodePtr &n : values->elementsForName("string")) names.push_back(n->stringValue());
            if (!names.empty()) a->setIndexValueNames(std::move(names));
        } else {
            a->setIndexMaximumValue(0xFFFFFFFFu);
            a->setIndexValue(uint32_t(zuv::intValue(own)));
        }
        break;
    }
    case ZUVProjectAttributeTypeArray: {
        // Numbers first, then timecodes, each in document order.
        ZUVProjectArray list;
        // An array saved as 1.0, a timecode, 2.0 is thus read back as 1.0, 2.0, timecode. Code
        // that relies on positions must not mix the two kinds.
        const std::vector<XMLNodePtr> arrays = e.elementsForName("array");
        for (const XMLNodePtr &array : arrays)
            for (const XMLNodePtr &d : array->elementsForName("double")) list.emplace_back(zuv::doubleValue(d->stringValue()));
        for (const XMLNodePtr &array : arrays)
            for (const XMLNodePtr &t : array->elementsForName("timecode"))
                list.emplace_back(ZUVProjectTimecode::timecodeWithString(t->stringValue()));
        if (!list.empty()) a->setArrayValue(std::move(list));
        break;
    }
    case ZUVProjectAttributeTypeTimecode: a->setTimecodeValue(ZUVProjectTimecode::timecodeWithString(own)); break;
    case ZUVProjectAttributeTypeColor: a->setColorValue(colourFromText(own)); break;
    // Read through 64 bits, so that a value above 2147483647, such as 4000000000, survives the
    // cast to uint32_t.
    case ZUVProjectAttributeTypeTouchpad: a->setTouchpadValue(uint32_t(zuv::longLongValue(own))); break;
    default: break; // dictionaries and unknown types carry no value
    }
    return a;
}

// ---- nodes ---------------------------------------------------------------------------------------------

ZUVProjectNode::Ptr ZUVProjectNode::nodeFromXML(const XMLNode &element) {
    const std::string *classText = element.attribute("class");
    if (!classText) return nullptr;
    const int32_t classType = zuv::intValue(*classText);
    Ptr node = makeNodeOfClass(classType);
    if (!node) return nullptr;
    // The base part goes first because it resets the attributes and fills in id, flags and
    // children. The class's own readXML can then count on them and add what it keeps elsewhere, as
    // ZUVProjectPlay does with its resource.
    node->readBaseXML(element, node->type_);
    node->readXML(element);
    return node;
}

void ZUVProjectNode::readBaseXML(const XMLNode &element, int32_t type) {
    type_ = type;
    // Attributes set at construction do not survive loading; the node ends up with just those in
    // the XML.
    attributes_.clear();
    uid_ = text(element, "id");
    // These two bits are saved with the other flags but masked out here, so a loaded node never
    // starts with either of them set.
    flags_ = uint32_t(zuv::intValue(text(element, "flags", "0"))) &
             ~uint32_t(ZUVProjectNodeFlagReleasing | ZUVProjectNodeFlagRepairingChain);
    for (const XMLNodePtr &child : element.children()) {
        if (!child->isElement()) continue;
        if (child->name() == "attribute") {
            const std::string *key = child->attribute("key");
            // When a key occurs twice, the last element wins. An attribute without a key is
            // skipped.
            if (key) attributes_.insert_or_assign(*key, ZUVProjectAttribute::attributeWithXML(*child));
        } else if (child->name() == "node") {
            // The child is built with its whole subtree before it is attached, and document order
            // becomes child order. An element that gives no node is skipped together with
            // everything below it.
            if (Ptr node = nodeFromXML(*child)) appendChildDirectly(std::move(node));
        }
    }
}

XMLNodePtr ZUVProjectNode::encodeToXMLWithFlags(uint32_t flags) const {
    XMLNodePtr e = XMLNode::element("node");
    if (!uid_.empty()) e->setAttribute("id", uid_);
    e->setAttribute("class", std::to_string(classType()));
    if (flags_) e->setAttribute("flags", std::to_string(int32_t(flags_)));
    if (flags & ZUVProjectXMLEncodeLinks) {
        // The link ids describe where the encoded node sits. They are added only for the node the
        // call starts from, because the flag is removed for its children, whose place follows from
        // nesting. readBaseXML does not read them.
        if (parent_ && !parent_->uid_.empty()) e->setAttribute("parentId", parent_->uid_);
        if (next_ && !next_->uid_.empty()) e->setAttribute("nextId", next_->uid_);
    }
    encodeXMLAttributes(*e);
    if (flags & ZUVProjectXMLEncodeEndTimes) {
        // The end time goes ahead of the stored attributes. Should attributes_ hold the same key,
        // that later element is the one a reader keeps.
        if (const auto end = endTime()) e->addChild(ZUVProjectAttribute::timecodeAttribute(end, 0)->encodeToXMLWithKey(zuvNodeEndKey, flags));
    }
    for (const auto &[key, attribute] : attributes_)
        if (XMLNodePtr a = attribute->encodeToXMLWithKey(key, flags)) e->addChild(std::move(a));
    const uint32_t childFlags = flags & ~uint32_t(ZUVProjectXMLEncodeLinks);
    for (const ZUVProjectNode *c = firstChild_.get(); c; c = c->next_.get()) e->addChild(c->encodeToXMLWithFlags(childFlags));
    encodeXMLChildren(*e, flags);
    return e;
}
