/*
 * Converts colours, fonts and images to and from the generic values the model stores. Reading is
 * tolerant: a value of the wrong shape yields nothing instead of an error.
 */
#include "apps/Ivrent/model/ModelValues.h"

namespace ivrent {

zuv::Value colorValue(float red, float green, float blue, float alpha) {
    zuv::Value color;
    color["red"] = zuv::Value(double(red));
    color["green"] = zuv::Value(double(green));
    color["blue"] = zuv::Value(double(blue));
    color["alpha"] = zuv::Value(double(alpha));
    return color;
}

zuv::Value colorValue(const zuv::Color &color) { return colorValue(color.red, color.green, color.blue, color.alpha); }

// Alpha is not looked at, so a dictionary with just the three number entries also passes.
bool isColorValue(const zuv::Value &value) {
    auto number = [&](const char *key) {
        const zuv::Value *v = value.find(key);
        return v && v->isNumber();
    };
    return number("red") && number("green") && number("blue");
}

std::optional<zuv::Color> colorFromValue(const zuv::Value &value) {
    if (!isColorValue(value)) return std::nullopt;
    const zuv::Value *alpha = value.find("alpha");
    // The three finds need no null check because isColorValue has found them. Alpha becomes 1 when
    // the key is missing, and 1 is also the fallback passed to toReal.
    return zuv::Color::rgb(float(value.find("red")->toReal()), float(value.find("green")->toReal()),
                           float(value.find("blue")->toReal()), alpha ? float(alpha->toReal(1)) : 1.0f);
}

zuv::Value fontValue(const std::string &postScriptName, double size) {
    zuv::Value font;
    font["name"] = zuv::Value(postScriptName);
    font["size"] = zuv::Value(size);
    return font;
}

zuv::Value imageValue(const zuv::Image &image) { return zuv::Value(zuv::encodeTIFF(image)); }

std::optional<zuv::Image> imageFromValue(const zuv::Value &value) {
    const zuv::Value::Data *data = value.data();
    if (!data || data->empty()) return std::nullopt;
    zuv::ImageLimits limits;
    limits.maximumSide = 16384;
    // Both limits matter: a 16000 x 16000 picture keeps within the side limit, but its 256,000,000
    // pixels exceed the 67,108,864 allowed here.
    limits.maximumPixels = size_t(8192) * 8192;
    return zuv::decodeImage(data->data(), data->size(), limits);
}

zuv::Value quartzValueForObject(const zuv::Value &value) {
    // The round trip normalizes a colour: one stored without alpha comes back with alpha 1, and
    // additional keys are dropped.
    if (auto color = colorFromValue(value)) return colorValue(*color);
    return value;
}

} // namespace ivrent
