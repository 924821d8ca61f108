/*
 * Hashes a text with nettle and spells the digest out in hexadecimal.
 */
#include "network/ZUVStringDigest.h"

#include <nettle/sha1.h>

#include <cstdio>

std::string sha1Digest(std::string_view text) {
    sha1_ctx context;
    sha1_init(&context);
    sha1_update(&context, text.size(), reinterpret_cast<const uint8_t *>(text.data()));
    uint8_t digest[SHA1_DIGEST_SIZE];
    sha1_digest(&context, sizeof digest, digest);
    std::string hex;
    // Room for two digits and the terminating zero snprintf writes; the width keeps leading zeros,
    // so byte 0x0a becomes "0a".
    char pair[3];
    for (uint8_t byte : digest) {
        snprintf(pair, sizeof pair, "%02x", byte);
        hex += pair;
    }
    return hex;
}
