#include "platform/devices/ZUVSMCService.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

namespace fs = std::filesystem;

namespace zuv::devices {

namespace {

std::mutex s_mutex;
SMCKeySource s_source;
std::map<uint32_t, SMCKeyTable> s_connections;
uint32_t s_nextConnection = 1;

std::string readLine(const fs::path &file)
{
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\n' || line.back() == ' ' || line.back() == '\r'))
        line.pop_back();
    return line;
}

std::optional<long> readNumber(const fs::path &file)
{
    const std::string text = readLine(file);
    if (text.empty())
        return std::nullopt;
    char *end = nullptr;
    const long value = strtol(text.c_str(), &end, 10);
    if (*end)
        return std::nullopt;
    return value;
}

// The number in a name like "hwmon12" or "temp3_input" after the prefix.
int indexAfter(const std::string &name, const std::string &prefix)
{
    if (!name.starts_with(prefix)) return -1;
    const char *digits = name.c_str() + prefix.size();
    if (!isdigit((unsigned char)*digits))
        return -1;
    return atoi(digits);
}

std::vector<int> sensorIndexes(const fs::path &dir, const std::string &kind)
{
    std::vector<int> found;
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        const int n = indexAfter(name, kind);
        if (n >= 0 && name == kind + std::to_string(n) + "_input")
            found.push_back(n);
    }
    std::sort(found.begin(), found.end());
    return found;
}

// The controller's name for a temperature sensor of a hwmon driver, or "".
std::string temperatureKey(const std::string &driver, const std::string &label, int index)
{
    if (driver == "coretemp") {
        if (label.starts_with("Core ")) {
            const int core = atoi(label.c_str() + 5);
            return core >= 0 && core <= 9 ? "TC" + std::to_string(core) + "c" : "";
        }
        return label.starts_with("Package") ? "TC0P" : "";
    }
    if (driver == "k10temp" || driver == "zenpower") {
        const int ccd = indexAfter(label, "Tccd");
        if (ccd >= 1 && ccd <= 10)
            return "TC" + std::to_string(ccd - 1) + "c";
        return label == "Tctl" || label == "Tdie" ? "TC0P" : "";
    }
    if (driver == "amdgpu" || driver == "radeon" || driver == "nouveau") {
        if (label == "edge" || (label.empty() && index == 1))
            return "TG0D";
        if (label == "junction")
            return "TG0H";
        return label == "mem" ? "TG0P" : "";
    }
    return "";
}

void addKey(SMCKeyTable &table, const std::string &name, const char *type, std::vector<uint8_t> bytes)
{
    for (const auto &key : table)
        if (key.name == name)
            return; // the first sensor of a name wins
    table.push_back({name, type, std::move(bytes)});
}

const SMCKey *findKey(const SMCKeyTable &table, uint32_t code)
{
    for (const auto &key : table)
        if (smcCode(key.name.c_str()) == code)
            return &key;
    return nullptr;
}

} // namespace

uint32_t smcCode(const char *fourCharacters)
{
    uint32_t code = 0;
    for (int i = 0; i < 4; ++i)
        code = (code << 8) | (uint8_t)(fourCharacters[i] ? fourCharacters[i] : ' ');
    return code;
}

std::vector<uint8_t> smcEncodeSP78(double degrees)
{
    const long v = std::clamp(std::lround(degrees * 256.0), -32768L, 32767L);
    return {(uint8_t)((uint16_t)v >> 8), (uint8_t)v};
}

std::vector<uint8_t> smcEncodeFPE2(double value)
{
    const long v = std::clamp(std::lround(value * 4.0), 0L, 65535L);
    return {(uint8_t)(v >> 8), (uint8_t)v};
}

std::vector<uint8_t> smcEncodeUnsigned(uint32_t value, size_t size)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[size - 1 - i] = (uint8_t)(value >> (8 * i));
    return bytes;
}

std::optional<SMCKeyTable> readHwmonKeys(const std::string &root)
{
    std::vector<std::pair<int, fs::path>> devices;
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator(root, ec)) {
        const int n = indexAfter(entry.path().filename().string(), "hwmon");
        if (n >= 0)
            devices.emplace_back(n, entry.path());
    }
    std::sort(devices.begin(), devices.end());

    SMCKeyTable table;
    int fans = 0;
    uint32_t forcedMask = 0;
    for (const auto &[number, dir] : devices) {
        const std::string driver = readLine(dir / "name");
        for (int t : sensorIndexes(dir, "temp")) {
            const std::string base = "temp" + std::to_string(t);
            const std::string key = temperatureKey(driver, readLine(dir / (base + "_label")), t);
            const auto milli = readNumber(dir / (base + "_input"));
            if (!key.empty() && milli)
                addKey(table, key, "sp78", smcEncodeSP78(*milli / 1000.0));
        }
        for (int f : sensorIndexes(dir, "fan")) {
            if (fans > 9)
                break;
            const std::string base = "fan" + std::to_string(f);
            const auto rpm = readNumber(dir / (base + "_input"));
            if (!rpm)
                continue;
            const std::string prefix = "F" + std::to_string(fans);
            addKey(table, prefix + "Ac", "fpe2", smcEncodeFPE2((double)*rpm));
            const std::pair<const char *, const char *> limits[] = {{"_min", "Mn"}, {"_max", "Mx"}, {"_target", "Tg"}};
            for (const auto &[file, suffix] : limits)
                if (const auto value = readNumber(dir / (base + file)))
                    addKey(table, prefix + suffix, "fpe2", smcEncodeFPE2((double)*value));
            if (readNumber(dir / ("pwm" + std::to_string(f) + "_enable")).value_or(0) == 1)
                forcedMask |= 1u << fans; // under manual control
            ++fans;
        }
    }
    if (fans) {
        addKey(table, "FNum", "ui8 ", smcEncodeUnsigned((uint32_t)fans, 1));
        addKey(table, "FS! ", "ui16", smcEncodeUnsigned(forcedMask, 2));
    }
    if (table.empty())
        return std::nullopt;
    addKey(table, "#KEY", "ui32", {});
    std::sort(table.begin(), table.end(),
              [](const SMCKey &a, const SMCKey &b) { return smcCode(a.name.c_str()) < smcCode(b.name.c_str()); });
    for (auto &key : table)
        if (key.name == "#KEY")
            key.bytes = smcEncodeUnsigned((uint32_t)table.size(), 4);
    return table;
}

void setSMCKeySource(SMCKeySource source)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    s_source = std::move(source);
}

SMCOpen smcOpenService(const char *serviceName, uint32_t *connection)
{
    *connection = 0;
    if (!serviceName || strcmp(serviceName, "AppleSMC") != 0)
        return SMCOpen::notFound;
    SMCKeySource source;
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        source = s_source;
    }
    std::optional<SMCKeyTable> table = source ? source() : readHwmonKeys();
    if (!table)
        return SMCOpen::notFound;
    std::lock_guard<std::mutex> lock(s_mutex);
    if (s_nextConnection == 0)
        return SMCOpen::openFailed;
    *connection = s_nextConnection++;
    s_connections[*connection] = std::move(*table);
    return SMCOpen::ok;
}

bool smcCallStructMethod(uint32_t connection, uint32_t method, const SMCKeyData &input, SMCKeyData &output)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    const auto it = s_connections.find(connection);
    if (it == s_connections.end() || method != kSMCUserClientMethod)
        return false;
    const SMCKeyTable &table = it->second;
    SMCKeyData answer;
    memset(&answer, 0, sizeof(answer));
    answer.key = input.key;
    switch (input.data8) {
    case kSMCReadIndex:
        if (input.data32 >= table.size())
            return false;
        answer.key = smcCode(table[input.data32].name.c_str());
        break;
    case kSMCReadKeyInfo:
    case kSMCReadBytes: {
        const SMCKey *key = findKey(table, input.key);
        if (!key)
            return false;
        answer.keyInfo.dataSize = (uint32_t)key->bytes.size();
        answer.keyInfo.dataType = smcCode(key->type.c_str());
        if (input.data8 == kSMCReadBytes)
            memcpy(answer.bytes, key->bytes.data(),
                   std::min({key->bytes.size(), sizeof(answer.bytes), (size_t)input.keyInfo.dataSize}));
        break;
    }
    default:
        return false;
    }
    output = answer;
    return true;
}

void smcCloseService(uint32_t connection)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    s_connections.erase(connection);
}

} // namespace zuv::devices
