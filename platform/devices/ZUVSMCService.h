// The system management controller service: our stand-in for the platform's
// "AppleSMC" I/O service and its user client. A controller is a table of
// keys (four-character name, four-character data type, big-endian bytes);
// the service answers the controller's 80-byte key data record with
// structure method 2 (commands 5 read bytes, 8 key at index, 9 key info).
//
// On Linux the keys come from hwmon (/sys/class/hwmon): CPU and GPU
// temperatures as "sp78" keys and fans as "fpe2" keys under the names the
// controller uses. A machine without any of these sensors has no controller.
// Tests install a key table of their own.
#pragma once

#include "platform/base/zuv_export.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zuv::devices {

#pragma pack(push, 1)
// The record exchanged with the service in both directions (host byte order).
struct SMCKeyData {
    uint32_t key;
    struct {
        uint8_t major, minor, build, reserved;
        uint16_t release;
    } version;
    uint8_t pad0[2];
    struct {
        uint16_t version, length;
        uint32_t cpuPLimit, gpuPLimit, memPLimit;
    } pLimitData;
    struct {
        uint32_t dataSize;
        uint32_t dataType;
        uint8_t dataAttributes;
    } keyInfo;
    uint8_t pad1[3];
    uint8_t result;
    uint8_t status;
    uint8_t data8; // the command
    uint8_t pad2;
    uint32_t data32; // the command's argument
    uint8_t bytes[32];
};
#pragma pack(pop)
static_assert(sizeof(SMCKeyData) == 80);
static_assert(offsetof(SMCKeyData, keyInfo) == 28 && offsetof(SMCKeyData, result) == 40 &&
              offsetof(SMCKeyData, data8) == 42 && offsetof(SMCKeyData, data32) == 44 &&
              offsetof(SMCKeyData, bytes) == 48);

enum : uint8_t { kSMCReadBytes = 5, kSMCReadIndex = 8, kSMCReadKeyInfo = 9 };
enum : uint32_t { kSMCUserClientMethod = 2 };

// A key's four characters as a big-endian number ("TC0c" -> 0x54433063).
ZUV_EXPORT uint32_t smcCode(const char *fourCharacters);

struct SMCKey {
    std::string name; // four characters
    std::string type; // four characters ("sp78", "fpe2", "ui8 ", ...)
    std::vector<uint8_t> bytes;
};
using SMCKeyTable = std::vector<SMCKey>;

// Key values in the controller's encodings.
ZUV_EXPORT std::vector<uint8_t> smcEncodeSP78(double degrees);
ZUV_EXPORT std::vector<uint8_t> smcEncodeFPE2(double value);
ZUV_EXPORT std::vector<uint8_t> smcEncodeUnsigned(uint32_t value, size_t size);

// This machine's controller read from a hwmon folder: null when it holds no
// temperature or fan the controller would report.
ZUV_EXPORT std::optional<SMCKeyTable> readHwmonKeys(const std::string &root = "/sys/class/hwmon");

// Where the service finds its controller. The default reads hwmon; tests set
// their own (an empty function restores the default).
using SMCKeySource = std::function<std::optional<SMCKeyTable>()>;
ZUV_EXPORT void setSMCKeySource(SMCKeySource source);

enum class SMCOpen { ok, notFound, openFailed };

// Opens the first service of that name ("AppleSMC" is the only one there is);
// the connection is a non-zero number.
ZUV_EXPORT SMCOpen smcOpenService(const char *serviceName, uint32_t *connection);
// One exchange of the key data record; false when the service refuses it
// (unknown connection, method, command or key).
ZUV_EXPORT bool smcCallStructMethod(uint32_t connection, uint32_t method, const SMCKeyData &input,
                                    SMCKeyData &output);
ZUV_EXPORT void smcCloseService(uint32_t connection);

} // namespace zuv::devices
