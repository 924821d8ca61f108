// The channel's settings as they may leave the channel server (the workflow
// port's "channel" reply, support archives): every "password" element, the
// users' password digests and the streaming password alike, reads "***".
#pragma once

#include "platform/base/ZUVXMLDocument.h"
#include "platform/base/zuv_export.h"

#include <optional>
#include <string>
#include <string_view>

// Masks the "password" elements below the element, at any depth.
ZUV_EXPORT void ZUVMaskPasswords(zuv::XMLNode &element);
// A config.xml text with its passwords masked; none when it is no XML document.
ZUV_EXPORT std::optional<std::string> ZUVConfigTextWithoutSecrets(std::string_view configText);
