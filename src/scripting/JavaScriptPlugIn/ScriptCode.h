// Compiled code and bytecode of the script plug-in: a 16-byte header
// ('jcch', 'rls0', payload length, CRC-32) and SpiderMonkey's encoded stencil.
// The checksum covers the identity of the SpiderMonkey build first, so code
// from another build, a cut or a changed byte is refused before SpiderMonkey
// reads any of it.
#pragma once

#include "scripting/ZUVJavaScriptAPI.h"

#include <jsapi.h>
#include <js/experimental/JSStencil.h>
#include <mozilla/RefPtr.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zuv::javascript {

// Header and payload in one block.
std::vector<uint8_t> wrapCode(const uint8_t *payload, size_t length);

// The payload of a block of `available` bytes (SIZE_MAX: as long as its header
// says); ZUVPLUGIN_INVALID_HEADER_ERR for a wrong header, length, checksum or build.
ZUVErr unwrapCode(const uint8_t *bytes, size_t available, const uint8_t **outPayload, size_t *outLength);

// A stencil as code (header and SpiderMonkey's encoding), and back: code that
// unwrapCode refuses never reaches SpiderMonkey.
ZUVErr encodeCode(JSContext *cx, JS::Stencil *stencil, std::vector<uint8_t> *outCode);
ZUVErr decodeCode(JSContext *cx, const uint8_t *bytes, size_t available, RefPtr<JS::Stencil> *outStencil);

} // namespace zuv::javascript
