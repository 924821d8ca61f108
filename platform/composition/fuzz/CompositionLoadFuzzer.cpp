// Feeds arbitrary bytes through loading a composition: property list (either
// form) → graph, with its keys and port attributes read back. Nothing is
// rendered. Every input must give a composition or none, never a crash, a
// read outside a buffer or unbounded recursion.
#include "platform/composition/ZUVQCComposition.h"

#include <stddef.h>
#include <stdint.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    zuv::QCComposition::Ptr composition = zuv::QCComposition::compositionWithData(zuv::Value::Data(data, data + size));
    if (!composition) return 0;
    for (const std::string &key : composition->inputKeys()) composition->attributesForInputKey(key);
    for (const std::string &key : composition->outputKeys()) composition->attributesForOutputKey(key);
    composition->userInfo();
    return 0;
}
