// INI-style settings files. Every call opens the file, does its work and
// closes it; nothing is cached. Reading goes through the xpl file functions.
//
// Syntax: "[name]" headers; key lines "key = value" (the first '=', or the
// first ':' when a line has none); ';' and '#' start comments. Keys before
// the first header belong to the unnamed section. Section and key names
// compare case-insensitively over their whole length. Values are trimmed and
// a value in double quotes loses them.
//
// Writing rewrites the whole file into a new file beside it, which then
// replaces the old one: a failed write leaves the old file as it was.
#pragma once

#include "core/xpl/xplBase.h"

ZUV_EXTERN_C_BEGIN

// The key's value, or the default when the file, section or key is missing;
// returns the length of what is in the buffer (cut to _size - 1). Returns 0
// and leaves the buffer alone without a buffer, a size or a key.
ZUV_EXPORT int32_t xplIniFile_getString(const char *_section, const char *_key, const char *_default,
                                        char *_buffer, int32_t _size, const char *_file_name);
ZUV_EXPORT int32_t xplIniFile_getInt(const char *_section, const char *_key, int32_t _default,
                                     const char *_file_name);
ZUV_EXPORT float xplIniFile_getFloat(const char *_section, const char *_key, float _default,
                                     const char *_file_name);
// The name of the _index-th section header (0 first); an empty buffer and 0 when there is none.
ZUV_EXPORT int32_t xplIniFile_getSection(int32_t _index, char *_buffer, int32_t _size, const char *_file_name);
// The name of the _index-th key of the section (null or "": the unnamed section).
ZUV_EXPORT int32_t xplIniFile_getKey(const char *_section, int32_t _index, char *_buffer, int32_t _size,
                                     const char *_file_name);

// Sets (or adds) a key; a null value deletes the key, a null key the whole
// section. 1 on success, 0 when the file could not be written (the old file
// is then unchanged).
ZUV_EXPORT int32_t xplIniFile_putString(const char *_section, const char *_key, const char *_value,
                                        const char *Filename);
ZUV_EXPORT int32_t xplIniFile_putInt(const char *_section, const char *_key, int32_t _value,
                                     const char *_file_name);

ZUV_EXTERN_C_END
