/*
 * Flattens the variant that an attribute yields for its input port into one plain value, so
 * timecodes become their description text and colours and arrays become lists.
 */
#include "model/ZUVProjectAttributeInputValue.h"

zuv::Value ZUVInputValueForAttribute(const ZUVProjectAttribute &attribute) {
    const ZUVProjectPortValue value = attribute.dictionaryValueForInputPort(true);
    if (const zuv::Value *plain = std::get_if<zuv::Value>(&value)) return *plain;
    if (const auto *timecode = std::get_if<ZUVProjectTimecode::Ptr>(&value))
        return *timecode ? zuv::Value((*timecode)->description()) : zuv::Value();
    if (const zuv::Color *color = std::get_if<zuv::Color>(&value))
        return zuv::Value::Array{double(color->red), double(color->green), double(color->blue), double(color->alpha)};
    zuv::Value::Array list;
    for (const ZUVProjectArrayItem &item : std::get<ZUVProjectArray>(value)) {
        // An empty timecode pointer adds nothing, so the items after it sit one index lower in the
        // list.
        if (const double *number = std::get_if<double>(&item)) list.emplace_back(*number);
        else if (const auto &timecode = std::get<ZUVProjectTimecode::Ptr>(item)) list.emplace_back(timecode->description());
    }
    return list;
}
