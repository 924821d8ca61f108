// System information: memory size and use, operating-system version,
// processor clock, core count and machine name, read from the Linux kernel's
// /proc and /sys files.
#pragma once

#include "core/plugin/ZUVPlugInErrors.h"

ZUV_EXTERN_C_BEGIN

// Physical memory in megabytes.
ZUV_EXPORT ZUVErr zuvCSSystemInfo_getPhysicalRAMSize(uint32_t *outMegabytes);
// Byte counts; every argument is optional. The first four describe the whole
// machine, resident and virtual the calling process.
ZUV_EXPORT ZUVErr zuvCSSystemInfo_getRAMUsage(uint64_t *outFree, uint64_t *outInactive, uint64_t *outActive,
                                              uint64_t *outWired, uint64_t *outResident, uint64_t *outVirtual);
ZUV_EXPORT ZUVErr zuvCSSystemInfo_getSystemVersion(uint32_t *outMajor, uint32_t *outMinor, uint32_t *outBugFix);
// Processor clock in MHz.
ZUV_EXPORT ZUVErr zuvCSSystemInfo_getClockSpeed(uint32_t *outMHz);
ZUV_EXPORT ZUVErr zuvCSSystemInfo_getCPUCoreCount(uint32_t *outCount);
// The machine's model name, zero-terminated; the name must be shorter than size.
ZUV_EXPORT ZUVErr zuvCSSystemInfo_getMachineNameString(char *buffer, uint32_t size);

// Reads every /proc and /sys file below root instead of "/" (null or "" for
// "/"). For tests that lay out a machine of their own.
ZUV_EXPORT void zuvCSSystemInfoPrv_setRootFolder(const char *root);

ZUV_EXTERN_C_END
