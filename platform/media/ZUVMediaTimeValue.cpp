/*
 * Converts media times to and from dictionaries with four fixed keys; the C functions wrap the C++
 * ones, which must agree on those keys.
 */
#include "platform/media/ZUVMediaTimeValue.h"

namespace zuv::media {

Value mediaTimeToValue(const ZUVMediaTime &time) {
    Value::Dictionary dictionary;
    dictionary["value"] = time.value;
    dictionary["timescale"] = time.timescale;
    // The flags are stored as they are, because they alone tell infinite, indefinite and invalid
    // times apart.
    dictionary["flags"] = time.flags;
    dictionary["epoch"] = time.epoch;
    return Value(std::move(dictionary));
}

bool mediaTimeFromValue(const Value &value, ZUVMediaTime &out) {
    const Value *fields[4] = {value.find("value"), value.find("timescale"), value.find("flags"),
                              value.find("epoch")};
    // All four fields are checked before out is written. Extra keys are ignored.
    for (const Value *field : fields)
        if (!field || !field->isInteger()) return false;
    out = ZUVMediaTime{fields[0]->toInteger(), int32_t(fields[1]->toInteger()),
                       uint32_t(fields[2]->toInteger()), fields[3]->toInteger()};
    return true;
}

} // namespace zuv::media

ZUVValueRef ZUVMediaTimeCopyAsDictionary(ZUVMediaTime time) {
    return zuv::createValueRef(zuv::media::mediaTimeToValue(time));
}

ZUVMediaTime ZUVMediaTimeMakeFromDictionary(ZUVValueRef dictionary) {
    ZUVMediaTime time = kZUVMediaTimeInvalid;
    // The result is not needed: on failure time keeps the invalid value it started with.
    if (const zuv::Value *value = zuv::valueOf(dictionary)) zuv::media::mediaTimeFromValue(*value, time);
    return time;
}
