/*
 * Keeps a random secret in a file of each channel bundle and proves knowledge of it with
 * HMAC-SHA-256 over a challenge. On the stream's side proveChannel reads or makes the bundle's
 * secret and sets a responder that answers through proofFor. On the server's side requireProof
 * supplies random challenges and compares the answer with the proof of every secret its callback
 * returns; localChannelSecrets can collect these from the channels folder. Challenge and proof
 * travel as hex text, and the secret is not part of either.
 */
#include "network/ZUVChannelSecret.h"

#include "core/cs/ZUVCSLog.h"
#include "platform/base/ZUVFolders.h"

#include <sodium.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ZUVChannelSecret {

namespace {

constexpr size_t kHexDigits = 2 * sizeof(Secret);
// A secret file is its digits and a line end; anything much longer is not one.
constexpr size_t kLongestFile = 256;

bool sodiumReady() {
    // sodium_init gives 0 the first time, 1 when already done and -1 on failure. The static runs
    // it once and keeps the result.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

std::string hexOf(const uint8_t *bytes, size_t length) {
    // sodium_bin2hex also writes a closing zero: 32 bytes need 65 characters, and pop_back leaves
    // 64.
    std::string hex(2 * length + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), bytes, length);
    hex.pop_back();
    return hex;
}

// Exactly 64 hex digits as 32 bytes.
std::optional<Secret> bytesOfHex(std::string_view hex) {
    Secret bytes{};
    size_t length = 0;
    const char *end = nullptr;
    // sodium_hex2bin stops at the first character that is no hex digit and can still report
    // success. 62 digits followed by "zz" have the right size but give only 31 bytes, which the
    // length test refuses.
    if (hex.size() != kHexDigits ||
        sodium_hex2bin(bytes.data(), bytes.size(), hex.data(), hex.size(), nullptr, &length, &end) != 0 ||
        length != bytes.size() || end != hex.data() + hex.size())
        return std::nullopt;
    return bytes;
}

std::string fileOf(const std::string &bundlePath) { return bundlePath + "/" + kFileName; }

// Writes a fresh secret where none is: to a temporary file of mode 0600
// beside it, linked to its name only when that name is still free, so that a
// secret once made is never replaced.
bool makeSecretFile(const std::string &path, std::string *error) {
    Secret secret;
    randombytes_buf(secret.data(), secret.size());
    const std::string text = hexOf(secret.data(), secret.size()) + "\n";
    sodium_memzero(secret.data(), secret.size());
    // The temporary file lies in the same folder because a hard link cannot cross file systems.
    std::string temporary = path + ".XXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC); // mode 0600
    if (fd < 0) {
        if (error) *error = path + ": " + std::strerror(errno);
        return false;
    }
    // The text must be complete and synced before the link, so that no reader finds half a secret
    // under the final name.
    const bool written = ::write(fd, text.data(), text.size()) == ssize_t(text.size()) && ::fsync(fd) == 0;
    // Saved at once because the close below may change errno; linkReason does the same ahead of
    // unlink.
    const int reason = errno;
    ::close(fd);
    // EEXIST counts as success: someone else made the secret first, and theirs is the one to use.
    const bool linked = written && (::link(temporary.c_str(), path.c_str()) == 0 || errno == EEXIST);
    const int linkReason = errno;
    ::unlink(temporary.c_str());
    if (!linked && error) *error = path + ": " + std::strerror(written ? linkReason : reason);
    return linked;
}

} // namespace

std::string channelsFolder() { return zuv::folders::mapLibraryPath(kChannelsFolder); }

std::optional<Secret> readSecretFile(const std::string &path, std::string *error) {
    auto fail = [&](const std::string &reason) -> std::optional<Secret> {
        if (error) *error = path + ": " + reason;
        return std::nullopt;
    };
    // Without waiting: a named pipe in its place must not hold the reader.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return fail(std::strerror(errno));
    struct stat status {};
    // One byte more than allowed, so that a file that is too long shows: 300 bytes read as 257,
    // which is over the limit of 256.
    char text[kLongestFile + 1];
    ssize_t length = -1;
    // The open descriptor is examined, not the path, so the checks hold for the very file that is
    // read. Mode 0600 leaves nothing under the mask 077, while 0640 leaves 040 and is refused.
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && !(status.st_mode & 077))
        length = ::read(fd, text, sizeof text);
    ::close(fd);
    // status starts as zeros, so a failed fstat ends here as well.
    if (!S_ISREG(status.st_mode)) return fail("not a regular file");
    if (status.st_mode & 077) return fail("others may read it (it must have mode 0600)");
    if (length < 0 || size_t(length) > kLongestFile) return fail("it cannot be read as a channel secret");
    std::string_view digits(text, size_t(length));
    while (!digits.empty() && (digits.back() == '\n' || digits.back() == '\r')) digits.remove_suffix(1);
    std::optional<Secret> secret = bytesOfHex(digits);
    // Wiped before the result is looked at, so that both outcomes clear the digits from the stack.
    sodium_memzero(text, sizeof text);
    if (!secret) return fail("not a channel secret");
    return secret;
}

std::optional<Secret> bundleSecret(const std::string &bundlePath, std::string *error) {
    if (!sodiumReady()) {
        if (error) *error = "the random number source cannot be used";
        return std::nullopt;
    }
    const std::string path = fileOf(bundlePath);
    struct stat status {};
    // lstat sees a symbolic link itself, so even a dangling one counts as present and nothing is
    // made. A secret just made is read back from the file, because another process may have put
    // its own there first.
    if (::lstat(path.c_str(), &status) != 0 && errno == ENOENT && !makeSecretFile(path, error)) return std::nullopt;
    return readSecretFile(path, error);
}

std::vector<Secret> localChannelSecrets() {
    std::vector<Secret> secrets;
    const std::string folder = channelsFolder();
    for (const std::string &entry : zuv::folders::listFolder(folder).value_or(std::vector<std::string>())) {
        if (!entry.ends_with(".zuvchannel")) continue;
        const std::string path = fileOf(folder + "/" + entry);
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0) continue; // a channel that has not used its secret yet
        std::string error;
        // A file that is refused costs only its own channel; the others are still collected.
        if (std::optional<Secret> secret = readSecretFile(path, &error)) secrets.push_back(*secret);
        else ZUVCSLogLevel(kZUVLogWarning, "The channel secret %s is not used", error.c_str());
    }
    return secrets;
}

std::optional<std::string> proofFor(const Secret &secret, const std::string &challenge) {
    // The challenge must be exactly 64 hex digits. The HMAC covers the 32 bytes they stand for, so
    // upper or lower case makes no difference here.
    const std::optional<Secret> bytes = bytesOfHex(challenge);
    if (!bytes || !sodiumReady()) return std::nullopt;
    uint8_t proof[crypto_auth_hmacsha256_BYTES];
    crypto_auth_hmacsha256_state state;
    crypto_auth_hmacsha256_init(&state, secret.data(), secret.size());
    crypto_auth_hmacsha256_update(&state, bytes->data(), bytes->size());
    crypto_auth_hmacsha256_final(&state, proof);
    return hexOf(proof, sizeof proof);
}

void requireProof(ZUVNetworkServer &server, std::function<std::vector<Secret>()> secrets) {
    server.setProofRequirement([secrets = std::move(secrets)]() -> ZUVNetworkServer::Proof {
        // Each call draws its own challenge and ties the checker to it, so an answer given to one
        // challenge does not fit another.
        Secret bytes{};
        if (sodiumReady()) randombytes_buf(bytes.data(), bytes.size());
        const std::string challenge = hexOf(bytes.data(), bytes.size());
        return {"challenge " + challenge, [secrets, challenge](const std::string &answer) {
                    // sodium_memcmp reads answer.size() bytes from both sides, so the length must
                    // be 64 first. The comparison is of text, and hexOf writes lower case, so an
                    // answer in upper case fails.
                    if (!sodiumReady() || answer.size() != 2 * crypto_auth_hmacsha256_BYTES) return false;
                    bool proven = false;
                    // Every secret is tried, so that the time says nothing of which one matched.
                    for (const Secret &secret : secrets()) {
                        const std::optional<std::string> expected = proofFor(secret, challenge);
                        if (expected && sodium_memcmp(expected->data(), answer.data(), answer.size()) == 0)
                            proven = true;
                    }
                    return proven;
                }};
    });
}

void answerChallenges(ZUVNetworkStream &stream, const Secret &secret) {
    // The responder keeps its own copy, so the caller's secret need not outlive this call.
    stream.setChallengeResponder([secret](const std::string &challenge) { return proofFor(secret, challenge); });
}

bool proveChannel(ZUVNetworkStream &stream, const std::string &channelName, std::string *error) {
    const std::string bundle = channelsFolder() + "/" + channelName + ".zuvchannel";
    // The bundle folder has to exist first, because a new secret file is created inside it.
    zuv::folders::makeFolders(bundle);
    const std::optional<Secret> secret = bundleSecret(bundle, error);
    // Without a secret no responder is set, and the caller gets false with the reason in error.
    if (secret) answerChallenges(stream, *secret);
    return secret.has_value();
}

} // namespace ZUVChannelSecret
