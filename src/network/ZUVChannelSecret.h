// ZUVChannelSecret: the secret a channel shares with its engines, and the
// proof of it that the channel server gives an engine's control port before
// any command.
//
// The secret is 32 random bytes, kept as 64 hex digits in the file
// "engine.secret" of the channel bundle (mode 0600), made with the bundle or
// on its first use; it is never logged and never sent. On each connection the
// engine sends "challenge <64 hex digits>" (32 fresh random bytes) before its
// handshake; the channel server answers "proof <64 hex digits>", the
// HMAC-SHA-256 of the challenge's bytes under the secret, before anything
// else. The engine compares in constant time and serves only a stream whose
// proof holds.
#pragma once

#include "network/ZUVNetworkServer.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ZUVChannelSecret {

using Secret = std::array<uint8_t, 32>;

// The secret's file inside a channel bundle.
inline constexpr const char *kFileName = "engine.secret";
// Where this user's channel server keeps its channel bundles (a library path).
inline constexpr const char *kChannelsFolder = "/Library/Application Support/Quorvane/Dravik";
ZUV_EXPORT std::string channelsFolder();

// The secret in the file: a regular file of 64 hex digits (a line end may
// follow) that its owner alone may read; none, with the reason, otherwise.
ZUV_EXPORT std::optional<Secret> readSecretFile(const std::string &path, std::string *error = nullptr);
// The bundle's secret, made when the bundle has none yet.
ZUV_EXPORT std::optional<Secret> bundleSecret(const std::string &bundlePath, std::string *error = nullptr);
// The secrets of every channel bundle in channelsFolder() (none are made).
ZUV_EXPORT std::vector<Secret> localChannelSecrets();

// The answer to a challenge (its hex digits) under the secret; none when the
// challenge is not 64 hex digits.
ZUV_EXPORT std::optional<std::string> proofFor(const Secret &secret, const std::string &challenge);

// The engine's side: every stream the server accepts gets a fresh challenge
// and is served once its peer proves one of the secrets, which are asked for
// at each proof (network thread).
ZUV_EXPORT void requireProof(ZUVNetworkServer &server, std::function<std::vector<Secret>()> secrets);
// The channel server's side: the stream answers the engine's challenges with
// the secret, on every connection it makes.
ZUV_EXPORT void answerChallenges(ZUVNetworkStream &stream, const Secret &secret);
// For tools and tests that speak to an engine of this machine as a channel
// server: the stream answers with the secret of the named channel's bundle in
// channelsFolder() (the bundle folder and its secret made when missing);
// false, with the reason, when it can be neither read nor made.
ZUV_EXPORT bool proveChannel(ZUVNetworkStream &stream, const std::string &channelName, std::string *error = nullptr);

} // namespace ZUVChannelSecret
