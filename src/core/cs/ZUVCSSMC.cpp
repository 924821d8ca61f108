// The system management controller through its I/O service (ZUVSMCService).
#include "core/cs/ZUVCSSMC.h"

#include "core/cs/ZUVCoreServices.h"
#include "platform/devices/ZUVSMCService.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

using zuv::devices::SMCKeyData;

namespace {

const ZUVCSSMCTemperatureKeys _macPro8Core = {8, {"TM1P", "TM2P", "TM3P", "TM4P", "TM5P", "TM6P", "TM7P", "TM8P"}};
const ZUVCSSMCTemperatureKeys _macMini4Core = {4, {"TC0c", "TC1c", "TC2c", "TC3c"}};
const ZUVCSSMCTemperatureKeys _macMBP4Core = {4, {"TC1C", "TC2C", "TC3C", "TC4C"}};
const ZUVCSSMCTemperatureKeys _macMini2Core = {2, {"TC0c", "TC1c"}};
// Order matters, because the first set whose keys all exist is taken. The two-key set is contained
// in the four-key set that starts with the same names, so it has to come later or it would hide
// the larger one.
const ZUVCSSMCTemperatureKeys *const _cpuTempSets[] = {&_macPro8Core, &_macMini4Core, &_macMBP4Core, &_macMini2Core};

uint32_t _strtoul(const uint8_t *bytes, uint32_t count)
{
    // The first byte is the most significant: 0x01, 0x02 gives 258. A count of 0 gives 0, and
    // callers keep the count to 4 or less because higher bytes would be shifted out.
    uint32_t value = 0;
    for (uint32_t i = 0; i < count; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

void _ultostr(char *buffer, uint32_t code)
{
    // Writes four characters and the terminator, so the buffer needs five bytes. The high byte
    // comes first: 0x54433063 becomes "TC0c".
    snprintf(buffer, 5, "%c%c%c%c", (char)(code >> 24), (char)(code >> 16), (char)(code >> 8), (char)code);
}

// Unsigned fixed point with e fraction bits, the fraction dropped.
double _strtof(const uint8_t *bytes, uint32_t count, int e)
{
    if (count == 0)
        return 0.0;
    // For two bytes and e = 2, as in the fan speeds, the first byte weighs 64 and the second loses
    // its two fraction bits: 0x1F, 0x40 gives 31 * 64 + 16 = 2000.
    double total = 0.0;
    for (uint32_t i = 0; i + 1 < count; ++i)
        total += (double)bytes[i] * (double)(1u << ((count - 1 - i) * (8 - e)));
    return total + (double)(bytes[count - 1] >> e);
}

ZUVErr zuvCSSMCPrv_call(ZUVCSSMC *pSMC, uint32_t method, const SMCKeyData *pInputStructure,
                        SMCKeyData *pOutputStructure)
{
    ZUVCS_REQUIRE(pSMC);
    ZUVCS_REQUIRE(pInputStructure);
    ZUVCS_REQUIRE(pOutputStructure);
    return zuv::devices::smcCallStructMethod(pSMC->m_connection, method, *pInputStructure, *pOutputStructure)
               ? ZUVPLUGIN_NOERR
               : ZUVPLUGIN_GENERIC_ERR;
}

ZUVErr zuvCSSMCPrv_hasKey(ZUVCSSMC *pSMC, uint32_t code)
{
    // Without a list every key passes. Initialisation depends on this, as it has to read "#KEY" to
    // learn how long the list will be.
    if (!pSMC->m_keys)
        return ZUVPLUGIN_NOERR;
    for (uint32_t i = 0; i < pSMC->m_keyCount; ++i)
        if (pSMC->m_keys[i] == code)
            return ZUVPLUGIN_NOERR;
    return ZUVPLUGIN_NOT_FOUND_ERR;
}

// Reads a key in two calls: the first asks for its size and type, the second for its bytes, using
// that size. A key missing from the list is turned down before the controller is asked, and pVal
// is then left untouched.
ZUVErr zuvCSSMCPrv_readKey(ZUVCSSMC *pSMC, const char *key, ZUVCSSMCValue *pVal)
{
    // The key is handled as exactly four characters, so shorter names are padded with blanks by
    // the caller, as in "FS! ".
    if (!pSMC || !key || !pVal || strlen(key) < 4)
        return ZUVPLUGIN_PARAM_ERR;
    SMCKeyData input, output;
    memset(&input, 0, sizeof(input));
    memset(&output, 0, sizeof(output));
    input.key = zuv::devices::smcCode(key);
    input.data8 = zuv::devices::kSMCReadKeyInfo;
    ZUVErr err = zuvCSSMCPrv_hasKey(pSMC, input.key);
    if (err)
        return err;
    // Also supplies the terminator of m_key, since only four characters are copied into it.
    memset(pVal, 0, sizeof(*pVal));
    memcpy(pVal->m_key, key, 4);
    if ((err = zuvCSSMCPrv_call(pSMC, zuv::devices::kSMCUserClientMethod, &input, &output)))
        return err;
    // A controller never sends more than the record carries.
    pVal->m_dataSize = output.keyInfo.dataSize <= sizeof(pVal->m_bytes) ? output.keyInfo.dataSize
                                                                        : (uint32_t)sizeof(pVal->m_bytes);
    _ultostr(pVal->m_dataType, output.keyInfo.dataType);
    // The input still carries the key from the first call; only the size and the command change
    // for the second.
    input.keyInfo.dataSize = pVal->m_dataSize;
    input.data8 = zuv::devices::kSMCReadBytes;
    if ((err = zuvCSSMCPrv_call(pSMC, zuv::devices::kSMCUserClientMethod, &input, &output)))
        return err;
    memcpy(pVal->m_bytes, output.bytes, sizeof(pVal->m_bytes));
    return ZUVPLUGIN_NOERR;
}

// Signed degrees in the high byte and a fraction below it, cut to steps of 1/64 by the shift.
// 0x2A, 0x80 is 10880, shifted 2720, divided by 64 it is 42.5; 0xFF, 0x80 gives -0.5.
double sp78(const uint8_t *bytes) { return (double)((((int8_t)bytes[0]) * 256 + bytes[1]) >> 2) / 64.0; }
// Has the same layout as sp78 but keeps all eight fraction bits: 0x00, 0x03 gives 3/256 here and 0
// there.
double fixedByteFraction(const uint8_t *bytes) { return (double)(int8_t)bytes[0] + bytes[1] / 256.0; }

ZUVErr zuvCSSMCPrv_getTemperature(ZUVCSSMC *pSMC, const char *key, double *pTemperature)
{
    ZUVCSSMCValue value;
    ZUVErr err = zuvCSSMCPrv_readKey(pSMC, key, &value);
    if (err)
        return err;
    // The type is checked so that bytes in another encoding are not passed off as degrees. On any
    // error the caller's value is left as it was.
    if (value.m_dataSize < 2 || strcmp(value.m_dataType, "sp78") != 0)
        return ZUVPLUGIN_WRONG_STATE_ERR;
    *pTemperature = sp78(value.m_bytes);
    return ZUVPLUGIN_NOERR;
}

// Readers of a key into a digest field, setting the field's flag on success.
void readSignedByte(ZUVCSSMC *pSMC, const char *key, int32_t *field, uint32_t flag, uint32_t *flags)
{
    // A failed read is not reported; the field and its flag simply stay as they are, so callers
    // clear the digest first. The two readers below work the same way.
    ZUVCSSMCValue value;
    if (zuvCSSMCPrv_readKey(pSMC, key, &value) == ZUVPLUGIN_NOERR) {
        *field = (int8_t)value.m_bytes[0];
        *flags |= flag;
    }
}

void readByteFraction(ZUVCSSMC *pSMC, const char *key, double *field, uint32_t flag, uint32_t *flags)
{
    ZUVCSSMCValue value;
    if (zuvCSSMCPrv_readKey(pSMC, key, &value) == ZUVPLUGIN_NOERR) {
        *field = fixedByteFraction(value.m_bytes);
        *flags |= flag;
    }
}

void readTemperature(ZUVCSSMC *pSMC, const char *key, double *field, uint32_t flag, uint32_t *flags)
{
    if (zuvCSSMCPrv_getTemperature(pSMC, key, field) == ZUVPLUGIN_NOERR)
        *flags |= flag;
}

// Reads a fan speed key into the field and sets its flag when it can be read.
ZUVErr readFanValue(ZUVCSSMC *pSMC, const char *format, int32_t fan, float *field, uint32_t flag, uint32_t *flags)
{
    char key[8];
    // A one-digit fan number gives exactly the four characters of a key: fan 3 with "F%dAc" makes
    // "F3Ac". Callers limit the fan to 0 to 9 for this reason.
    snprintf(key, sizeof(key), format, fan);
    ZUVCSSMCValue value;
    ZUVErr err = zuvCSSMCPrv_readKey(pSMC, key, &value);
    if (!err) {
        *field = (float)_strtof(value.m_bytes, value.m_dataSize, 2);
        *flags |= flag;
    }
    return err;
}

// Sends one command for a listed key. The index is not checked here, so callers compare it with
// m_keyCount first. Since the code comes from the list itself, no lookup is needed.
ZUVErr readKeyAt(ZUVCSSMC *pSMC, uint32_t index, uint8_t command, uint32_t dataSize, SMCKeyData *output)
{
    SMCKeyData input;
    memset(&input, 0, sizeof(input));
    memset(output, 0, sizeof(*output));
    input.key = pSMC->m_keys[index];
    input.keyInfo.dataSize = dataSize;
    input.data8 = command;
    return zuvCSSMCPrv_call(pSMC, zuv::devices::kSMCUserClientMethod, &input, output);
}

// Opens the connection, loads the list of key codes and picks the CPU temperature set, in that
// order, as each step uses the one before. On an error it returns with the record partly filled
// and leaves the cleanup to zuvCSSMC_init.
ZUVErr initSteps(ZUVCSSMC *pSMC)
{
    uint32_t connection = 0;
    // The master port and the service lookup of the platform cannot fail here.
    switch (zuv::devices::smcOpenService("AppleSMC", &connection)) {
    case zuv::devices::SMCOpen::ok: break;
    case zuv::devices::SMCOpen::notFound: fprintf(stderr, "ZUVSMC: device not found\n"); return ZUVPLUGIN_NOT_FOUND_ERR;
    // Shares its error code with a missing device; only the text on stderr tells the two apart.
    case zuv::devices::SMCOpen::openFailed:
        fprintf(stderr, "ZUVSMC: IOServiceOpen failed with error %i\n", -1);
        return ZUVPLUGIN_NOT_FOUND_ERR;
    }
    // Stored before the first key is read, because the calls go through this field and
    // zuvCSSMC_free needs it to close the connection after a later failure.
    pSMC->m_connection = connection;

    ZUVCSSMCValue value;
    ZUVErr err = zuvCSSMCPrv_readKey(pSMC, "#KEY", &value);
    if (err) {
        fprintf(stderr, "ZUVSMC: zuvCSSMCPrv_readKey for number of key failed with error %08x\n", err);
        return err;
    }
    const uint32_t count = _strtoul(value.m_bytes, value.m_dataSize < 4 ? value.m_dataSize : 4);
    // A count of 0 leaves the list null, which zuvCSSMCPrv_hasKey takes as "accept every key".
    pSMC->m_keys = count ? (uint32_t *)calloc(count, sizeof(uint32_t)) : nullptr;
    if (count && !pSMC->m_keys) {
        fprintf(stderr, "ZUVSMC: malloc failed\n");
        return ZUVPLUGIN_MEMALLOC_ERR;
    }
    for (uint32_t i = 0; i < count; ++i) {
        SMCKeyData input, output;
        memset(&input, 0, sizeof(input));
        // This command turns a position in the controller's key table, passed in data32, into the
        // key code found there.
        input.data8 = zuv::devices::kSMCReadIndex;
        input.data32 = i;
        if ((err = zuvCSSMCPrv_call(pSMC, zuv::devices::kSMCUserClientMethod, &input, &output))) {
            fprintf(stderr, "ZUVSMC: zuvCSSMCPrv_call for key %i failed with error %08x\n", (int)i, err);
            return err;
        }
        pSMC->m_keys[i] = output.key;
    }
    // Set only once the list is complete, and before the sets are tried: with a count of 0 the
    // lookup below would find no key and no set would match.
    pSMC->m_keyCount = count;

    for (const ZUVCSSMCTemperatureKeys *set : _cpuTempSets) {
        bool complete = true;
        for (uint32_t k = 0; k < set->m_count && complete; ++k)
            complete = zuvCSSMCPrv_hasKey(pSMC, zuv::devices::smcCode(set->m_keys[k])) == ZUVPLUGIN_NOERR;
        // If no set is complete, m_cpuTemperatures stays null and the CPU digest reports no
        // temperatures.
        if (complete) {
            pSMC->m_cpuTemperatures = set;
            break;
        }
    }
    return ZUVPLUGIN_NOERR;
}

} // namespace

ZUVErr zuvCSSMC_init(ZUVCSSMC *pSMC)
{
    ZUVCS_REQUIRE(pSMC);
    // Zeroing first lets zuvCSSMC_free work after a failure at any step. It also drops whatever
    // the record held, so an open record must be freed before it is initialised again.
    memset(pSMC, 0, sizeof(*pSMC));
    const ZUVErr err = initSteps(pSMC);
    if (err)
        zuvCSSMC_free(pSMC); // nothing half-open is left behind
    return err;
}

ZUVErr zuvCSSMC_free(ZUVCSSMC *pSMC)
{
    ZUVCS_REQUIRE(pSMC);
    if (pSMC->m_connection)
        zuv::devices::smcCloseService(pSMC->m_connection);
    free(pSMC->m_keys);
    // Leaves the record closed, with no keys; a second call then finds no connection to close and
    // a null list, which free ignores.
    memset(pSMC, 0, sizeof(*pSMC));
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSSMC_getNumberOfKeys(ZUVCSSMC *pSMC, uint32_t *pKeys)
{
    ZUVCS_REQUIRE(pSMC);
    ZUVCS_REQUIRE(pKeys);
    *pKeys = pSMC->m_keyCount;
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSSMC_getKeyName(ZUVCSSMC *pSMC, uint32_t index, char *pKeyName, uint32_t size)
{
    ZUVCS_REQUIRE(pSMC);
    ZUVCS_REQUIRE(pKeyName);
    // The buffer must hold four characters and the terminator. After a failed initialisation the
    // key count is 0, so every index is refused.
    if (size <= 4 || index >= pSMC->m_keyCount)
        return ZUVPLUGIN_PARAM_ERR;
    _ultostr(pKeyName, pSMC->m_keys[index]);
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSSMC_getKeyDataInfo(ZUVCSSMC *pSMC, uint32_t index, char *pDataType, uint32_t size, uint32_t *pDataSize)
{
    ZUVCS_REQUIRE(pSMC);
    ZUVCS_REQUIRE(pDataType);
    ZUVCS_REQUIRE(pDataSize);
    if (size <= 4 || index >= pSMC->m_keyCount)
        return ZUVPLUGIN_PARAM_ERR;
    SMCKeyData output;
    // Asks the controller each time, as the list holds only the codes. The size is passed on as
    // reported, without the 32-byte limit that zuvCSSMCPrv_readKey applies.
    ZUVErr err = readKeyAt(pSMC, index, zuv::devices::kSMCReadKeyInfo, 0, &output);
    if (err)
        return err;
    *pDataSize = output.keyInfo.dataSize;
    _ultostr(pDataType, output.keyInfo.dataType);
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSSMC_getKeyData(ZUVCSSMC *pSMC, uint32_t index, uint8_t *pDataBytes, uint32_t size)
{
    ZUVCS_REQUIRE(pSMC);
    ZUVCS_REQUIRE(pDataBytes);
    if (index >= pSMC->m_keyCount)
        return ZUVPLUGIN_PARAM_ERR;
    // A value record carries at most 32 bytes. The cut is not reported, and bytes of the caller's
    // buffer beyond the first 32 stay untouched.
    if (size > 32)
        size = 32;
    SMCKeyData output;
    // The caller's size is also the size requested from the controller, so it should be the one
    // zuvCSSMC_getKeyDataInfo gives for this index.
    ZUVErr err = readKeyAt(pSMC, index, zuv::devices::kSMCReadBytes, size, &output);
    if (!err)
        memcpy(pDataBytes, output.bytes, size);
    return err;
}

ZUVErr zuvCSSMC_getNumberOfFans(ZUVCSSMC *pSMC, uint32_t *pFans)
{
    ZUVCS_REQUIRE(pSMC);
    ZUVCS_REQUIRE(pFans);
    ZUVCSSMCValue value;
    ZUVErr err = zuvCSSMCPrv_readKey(pSMC, "FNum", &value);
    // Limited to four bytes, what the 32-bit result can hold. If the key cannot be read, the
    // caller's count is not changed.
    if (!err)
        *pFans = _strtoul(value.m_bytes, value.m_dataSize < 4 ? value.m_dataSize : 4);
    return err;
}

ZUVErr zuvCSSMC_getFanStatus(ZUVCSSMC *pSMC, int32_t fan, ZUVCSSMCFanStatus *pStatus)
{
    ZUVCS_REQUIRE(pSMC);
    ZUVCS_REQUIRE(pStatus);
    if (fan < 0 || fan > 9)
        return ZUVPLUGIN_PARAM_ERR;
    // Clears the flags and values, as the reads below only add to them. Their errors are ignored,
    // so the call succeeds even when nothing could be read, and m_flags tells which fields are
    // valid.
    memset(pStatus, 0, sizeof(*pStatus));
    readFanValue(pSMC, "F%dAc", fan, &pStatus->m_actual, ZUVCS_SMC_FAN_ACTUAL, &pStatus->m_flags);
    readFanValue(pSMC, "F%dMn", fan, &pStatus->m_minimum, ZUVCS_SMC_FAN_MINIMUM, &pStatus->m_flags);
    readFanValue(pSMC, "F%dMx", fan, &pStatus->m_maximum, ZUVCS_SMC_FAN_MAXIMUM, &pStatus->m_flags);
    readFanValue(pSMC, "F%dSf", fan, &pStatus->m_safe, ZUVCS_SMC_FAN_SAFE, &pStatus->m_flags);
    readFanValue(pSMC, "F%dTg", fan, &pStatus->m_target, ZUVCS_SMC_FAN_TARGET, &pStatus->m_flags);
    ZUVCSSMCValue value;
    if (zuvCSSMCPrv_readKey(pSMC, "FS! ", &value) == ZUVPLUGIN_NOERR) {
        pStatus->m_flags |= ZUVCS_SMC_FAN_FORCED;
        // The first two bytes form a bit mask with one bit for each fan: 0x00, 0x02 gives 1 for
        // fan 1 and 0 for fan 0. The key is shared by all fans, so its flag does not show that
        // this fan exists.
        pStatus->m_forced = (_strtoul(value.m_bytes, 2) >> fan) & 1;
    }
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSSMC_getFanCurrentSpeed(ZUVCSSMC *pSMC, int32_t fan, ZUVCSSMCFanStatus *pStatus)
{
    ZUVCS_REQUIRE(pSMC);
    ZUVCS_REQUIRE(pStatus);
    if (fan < 0 || fan > 9)
        return ZUVPLUGIN_PARAM_ERR;
    // The record is updated rather than cleared, so it must already be initialised. Dropping the
    // flag first keeps an older speed from passing as current when the read fails, and here that
    // error is returned too.
    pStatus->m_flags &= ~(uint32_t)ZUVCS_SMC_FAN_ACTUAL;
    return readFanValue(pSMC, "F%dAc", fan, &pStatus->m_actual, ZUVCS_SMC_FAN_ACTUAL, &pStatus->m_flags);
}

ZUVErr zuvCSSMC_getCPUStatus(ZUVCSSMC *pSMC, ZUVCSSMCCPUStatus *pStatus)
{
    ZUVCS_REQUIRE(pSMC);
    ZUVCS_REQUIRE(pStatus);
    memset(pStatus, 0, sizeof(*pStatus));
    if (const ZUVCSSMCTemperatureKeys *set = pSMC->m_cpuTemperatures) {
        // Set even when a temperature cannot be read, so the count alone does not make the values
        // valid.
        pStatus->m_temperatureCount = set->m_count;
        uint32_t read = 0;
        while (read < set->m_count &&
               zuvCSSMCPrv_getTemperature(pSMC, set->m_keys[read], &pStatus->m_temperatures[read]) == 0)
            ++read;
        // All or nothing: reading stops at the first failure, and the flag is set only when the
        // whole set was read. Temperatures read before a failure stay in the array without the
        // flag.
        if (read == set->m_count)
            pStatus->m_flags |= ZUVCS_SMC_CPU_TEMPERATURES;
    }
    readSignedByte(pSMC, "MSPC", &pStatus->m_MSPC, ZUVCS_SMC_CPU_MSPC, &pStatus->m_flags);
    readSignedByte(pSMC, "MSTc", &pStatus->m_MSTc, ZUVCS_SMC_CPU_MSTC, &pStatus->m_flags);
    readByteFraction(pSMC, "MSAc", &pStatus->m_MSAc, ZUVCS_SMC_CPU_MSAC, &pStatus->m_flags);
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSSMC_getGPUStatus(ZUVCSSMC *pSMC, ZUVCSSMCGPUStatus *pStatus)
{
    ZUVCS_REQUIRE(pSMC);
    ZUVCS_REQUIRE(pStatus);
    // Each reading stands on its own: a key that is missing or has another type leaves 0 and a
    // clear flag, so a 0 counts as a reading only when its flag is set.
    memset(pStatus, 0, sizeof(*pStatus));
    readTemperature(pSMC, "TG0D", &pStatus->m_TG0D, ZUVCS_SMC_GPU_TG0D, &pStatus->m_flags);
    readTemperature(pSMC, "TG0H", &pStatus->m_TG0H, ZUVCS_SMC_GPU_TG0H, &pStatus->m_flags);
    readTemperature(pSMC, "TG0P", &pStatus->m_TG0P, ZUVCS_SMC_GPU_TG0P, &pStatus->m_flags);
    readSignedByte(pSMC, "MSTg", &pStatus->m_MSTg, ZUVCS_SMC_GPU_MSTG, &pStatus->m_flags);
    readByteFraction(pSMC, "MSAg", &pStatus->m_MSAg, ZUVCS_SMC_GPU_MSAG, &pStatus->m_flags);
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSSMC_interpretDataAsTemperature(ZUVCSSMC *, const uint8_t *pData, uint32_t size, double *pTemperature)
{
    ZUVCS_REQUIRE(pData);
    ZUVCS_REQUIRE(pTemperature);
    // Two bytes are decoded and any further ones ignored. The data type is not known here, so the
    // caller has to make sure the key is of type "sp78".
    if (size < 2)
        return ZUVPLUGIN_PARAM_ERR;
    *pTemperature = sp78(pData);
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSSMC_interpretDataAsFloatingPoint(ZUVCSSMC *, const uint8_t *pData, uint32_t size, double *pDouble)
{
    ZUVCS_REQUIRE(pData);
    ZUVCS_REQUIRE(pDouble);
    // Needs the whole-number byte and the fraction byte: 0x01, 0x40 gives 1.25.
    if (size < 2)
        return ZUVPLUGIN_PARAM_ERR;
    *pDouble = fixedByteFraction(pData);
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSSMC_interpretDataAsUnsignedInteger(ZUVCSSMC *, const uint8_t *pData, uint32_t size, uint32_t *pInteger)
{
    ZUVCS_REQUIRE(pData);
    ZUVCS_REQUIRE(pInteger);
    // More than four bytes would not fit the result and are refused; a size of 0 is accepted and
    // gives 0.
    if (size > 4)
        return ZUVPLUGIN_PARAM_ERR;
    *pInteger = _strtoul(pData, size);
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSSMC_interpretDataAsInteger(ZUVCSSMC *, const uint8_t *pData, uint32_t size, int32_t *pInteger)
{
    ZUVCS_REQUIRE(pData);
    ZUVCS_REQUIRE(pInteger);
    // Same limit as the unsigned decoder. Four bytes fill the whole result, sign bit included:
    // 0xFF, 0xFF, 0xFF, 0xFE gives -2.
    if (size > 4)
        return ZUVPLUGIN_PARAM_ERR;
    *pInteger = (int32_t)_strtoul(pData, size);
    return ZUVPLUGIN_NOERR;
}
