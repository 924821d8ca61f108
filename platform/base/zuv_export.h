// Symbol visibility for the suite's shared libraries: they are built with
// hidden visibility and export what their headers mark with ZUV_EXPORT.
#pragma once

#define ZUV_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
#define ZUV_EXTERN_C_BEGIN extern "C" {
#define ZUV_EXTERN_C_END }
#else
#define ZUV_EXTERN_C_BEGIN
#define ZUV_EXTERN_C_END
#endif
