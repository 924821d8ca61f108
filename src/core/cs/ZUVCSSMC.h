// Read-only access to the system management controller: its keys, any key's
// type and bytes, and digests of fan speeds, CPU and GPU temperatures and
// readings. A machine without a controller fails zuvCSSMC_init with
// ZUVPLUGIN_NOT_FOUND_ERR ("ZUVSMC: device not found").
#pragma once

#include "core/plugin/ZUVPlugInErrors.h"

ZUV_EXTERN_C_BEGIN

// A set of CPU temperature keys: the count, then that many key names.
typedef struct ZUVCSSMCTemperatureKeys {
    uint32_t m_count;
    char m_keys[8][5];
} ZUVCSSMCTemperatureKeys;

typedef struct ZUVCSSMC {
    uint32_t m_connection; // 0 when closed
    uint32_t m_keyCount;
    uint32_t *m_keys; // key codes by index (C library allocation)
    const ZUVCSSMCTemperatureKeys *m_cpuTemperatures; // the first set whose keys all exist, or null
} ZUVCSSMC;

typedef struct ZUVCSSMCValue {
    char m_key[5];
    uint32_t m_dataSize;
    char m_dataType[5];
    uint8_t m_bytes[32];
} ZUVCSSMCValue;

enum {
    ZUVCS_SMC_FAN_ACTUAL = 0x1,
    ZUVCS_SMC_FAN_MINIMUM = 0x2,
    ZUVCS_SMC_FAN_MAXIMUM = 0x4,
    ZUVCS_SMC_FAN_SAFE = 0x8,
    ZUVCS_SMC_FAN_TARGET = 0x10,
    ZUVCS_SMC_FAN_FORCED = 0x20,
};

typedef struct ZUVCSSMCFanStatus {
    uint32_t m_flags;
    int32_t m_forced;
    float m_actual, m_minimum, m_maximum, m_safe, m_target; // revolutions per minute
} ZUVCSSMCFanStatus;

enum {
    ZUVCS_SMC_CPU_MSPC = 0x1,
    ZUVCS_SMC_CPU_MSTC = 0x2,
    ZUVCS_SMC_CPU_MSAC = 0x4,
    ZUVCS_SMC_CPU_TEMPERATURES = 0x8,
};

typedef struct ZUVCSSMCCPUStatus {
    uint32_t m_flags;
    int32_t m_MSPC;
    int32_t m_MSTc;
    uint32_t m_temperatureCount;
    double m_temperatures[32]; // degrees Celsius in the set's key order
    double m_MSAc;
} ZUVCSSMCCPUStatus;

enum {
    ZUVCS_SMC_GPU_MSTG = 0x1,
    ZUVCS_SMC_GPU_MSAG = 0x2,
    ZUVCS_SMC_GPU_TG0D = 0x4,
    ZUVCS_SMC_GPU_TG0H = 0x8,
    ZUVCS_SMC_GPU_TG0P = 0x10,
};

typedef struct ZUVCSSMCGPUStatus {
    uint32_t m_flags;
    int32_t m_MSTg;
    double m_MSAg;
    double m_TG0D, m_TG0H, m_TG0P;
} ZUVCSSMCGPUStatus;

ZUV_EXPORT ZUVErr zuvCSSMC_init(ZUVCSSMC *pSMC);
ZUV_EXPORT ZUVErr zuvCSSMC_free(ZUVCSSMC *pSMC);
ZUV_EXPORT ZUVErr zuvCSSMC_getNumberOfKeys(ZUVCSSMC *pSMC, uint32_t *pKeys);
ZUV_EXPORT ZUVErr zuvCSSMC_getKeyName(ZUVCSSMC *pSMC, uint32_t index, char *pKeyName, uint32_t size);
ZUV_EXPORT ZUVErr zuvCSSMC_getKeyDataInfo(ZUVCSSMC *pSMC, uint32_t index, char *pDataType, uint32_t size,
                                          uint32_t *pDataSize);
ZUV_EXPORT ZUVErr zuvCSSMC_getKeyData(ZUVCSSMC *pSMC, uint32_t index, uint8_t *pDataBytes, uint32_t size);
ZUV_EXPORT ZUVErr zuvCSSMC_getNumberOfFans(ZUVCSSMC *pSMC, uint32_t *pFans);
ZUV_EXPORT ZUVErr zuvCSSMC_getFanStatus(ZUVCSSMC *pSMC, int32_t fan, ZUVCSSMCFanStatus *pStatus);
ZUV_EXPORT ZUVErr zuvCSSMC_getFanCurrentSpeed(ZUVCSSMC *pSMC, int32_t fan, ZUVCSSMCFanStatus *pStatus);
ZUV_EXPORT ZUVErr zuvCSSMC_getCPUStatus(ZUVCSSMC *pSMC, ZUVCSSMCCPUStatus *pStatus);
ZUV_EXPORT ZUVErr zuvCSSMC_getGPUStatus(ZUVCSSMC *pSMC, ZUVCSSMCGPUStatus *pStatus);

// Key value decoders; the record is not consulted.
ZUV_EXPORT ZUVErr zuvCSSMC_interpretDataAsTemperature(ZUVCSSMC *pSMC, const uint8_t *pData, uint32_t size,
                                                      double *pTemperature);
ZUV_EXPORT ZUVErr zuvCSSMC_interpretDataAsFloatingPoint(ZUVCSSMC *pSMC, const uint8_t *pData, uint32_t size,
                                                        double *pDouble);
ZUV_EXPORT ZUVErr zuvCSSMC_interpretDataAsUnsignedInteger(ZUVCSSMC *pSMC, const uint8_t *pData, uint32_t size,
                                                          uint32_t *pInteger);
ZUV_EXPORT ZUVErr zuvCSSMC_interpretDataAsInteger(ZUVCSSMC *pSMC, const uint8_t *pData, uint32_t size,
                                                  int32_t *pInteger);

ZUV_EXTERN_C_END
