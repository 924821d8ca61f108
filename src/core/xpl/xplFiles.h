// File access through the host's file callback. File handles are opaque
// pointers (the standard callback hands out the C library's streams).
#pragma once

#include "core/xpl/xplBase.h"

ZUV_EXTERN_C_BEGIN

typedef void xplFile;

ZUV_EXPORT xplFile *xpl_fopen(const char *_file_name, const char *_access_mode);
ZUV_EXPORT xplFile *xpl_freopen(const char *_file_name, const char *_access_mode, xplFile *_file);
ZUV_EXPORT int32_t xpl_fclose(xplFile *_file);
ZUV_EXPORT int32_t xpl_fseek(xplFile *_file, intptr_t _offset, int32_t _origin);
ZUV_EXPORT intptr_t xpl_ftell(xplFile *_file);
ZUV_EXPORT void xpl_rewind(xplFile *_file);
ZUV_EXPORT uint32_t xpl_fread(void *_buffer, uint32_t _size, uint32_t _count, xplFile *_file);
ZUV_EXPORT uint32_t xpl_fwrite(const void *_buffer, uint32_t _size, uint32_t _count, xplFile *_file);
ZUV_EXPORT int32_t xpl_feof(xplFile *_file);
ZUV_EXPORT xplFile *xpl_tmpfile(void);
ZUV_EXPORT int32_t xpl_getc(xplFile *_file);
ZUV_EXPORT int32_t xpl_fgetc(xplFile *_file);
ZUV_EXPORT int32_t xpl_ungetc(int32_t _char, xplFile *_file);
ZUV_EXPORT int32_t xpl_remove(const char *_file_name);
ZUV_EXPORT int32_t xpl_rename(const char *_old_name, const char *_new_name);
ZUV_EXPORT char *xpl_fgets(char *_buffer, int32_t _count, xplFile *_file);
ZUV_EXPORT int32_t xpl_fputs(const char *_str, xplFile *_file);
ZUV_EXPORT int32_t xpl_fexists(const char *_file_name);

// The whole file in a new block (free with xpl_free); with _terminate a zero
// byte follows the data. Null when the file does not open or memory is short.
ZUV_EXPORT void *xpl_read_file(const char *_file_name, uint32_t *_size, int32_t _terminate);
ZUV_EXPORT xplErr xpl_write_file(const char *_file_name, const char *_access_mode, const void *_data, uint32_t _size);

ZUV_EXPORT int32_t xpl_stripFileExtension(char *_file_name);
ZUV_EXPORT int32_t xpl_changeFileExtension(char *_file_name, const char *_extension);

ZUV_EXTERN_C_END
