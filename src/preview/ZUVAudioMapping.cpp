/*
 * Builds and queries two 64-entry routing tables; the factories begin with the default mapping and
 * overwrite entries through setChannel, so whatever they leave alone stays input i or silence.
 */
#include "preview/ZUVAudioMapping.h"

#include <cmath>

ZUVAudioMapping::Ptr ZUVAudioMapping::defaultAudioMapping() {
    auto mapping = std::make_shared<ZUVAudioMapping>();
    for (int32_t i = 0; i < kChannels; ++i)
        mapping->setChannel(i, i, -1);
    return mapping;
}

ZUVAudioMapping::Ptr ZUVAudioMapping::monoToStereoMapping() {
    auto mapping = defaultAudioMapping();
    mapping->setChannel(0, 0, 0);
    // With one input, output 1 has none of its own and falls back to input 0; with two inputs it
    // takes input 1.
    mapping->setChannel(1, 1, 0);
    return mapping;
}

ZUVAudioMapping::Ptr ZUVAudioMapping::mappingWithValues(const ZUVProjectArray &values) {
    auto mapping = defaultAudioMapping();
    const auto number = [&](size_t i) {
        const double *v = std::get_if<double>(&values[i]);
        // Testing the range before the cast keeps NaN and huge numbers out of the conversion.
        // Fractions are cut toward zero: 2.7 becomes 2.
        return v && std::isfinite(*v) && *v >= -1 && *v < kChannels ? int32_t(*v) : -1;
    };
    // An odd last number is dropped: 5 values give a half of 2, so output 1 gets values 1 and 3.
    const size_t half = values.size() / 2;
    for (size_t i = 0; i < half && i < size_t(kChannels); ++i)
        mapping->setChannel(int32_t(i), number(i), number(half + i));
    return mapping;
}

void ZUVAudioMapping::setChannel(int32_t index, int32_t available, int32_t notAvailable) {
    if (index < 0 || index >= kChannels) return;
    channelAvailable[index] = available;
    channelNotAvailable[index] = notAvailable;
}

int32_t ZUVAudioMapping::inputChannelForOutput(int32_t output, int32_t availableChannels) const {
    if (output < 0 || output >= kChannels) return -1;
    const int32_t input = output < availableChannels ? channelAvailable[output] : channelNotAvailable[output];
    // An entry can name an input that is absent: entry 5 with 2 inputs gives -1.
    return input < availableChannels ? input : -1;
}

ZUVProjectArray ZUVAudioMapping::values() const {
    ZUVProjectArray out;
    out.reserve(2 * kChannels);
    for (int32_t v : channelAvailable)
        out.emplace_back(double(v));
    for (int32_t v : channelNotAvailable)
        out.emplace_back(double(v));
    return out;
}
