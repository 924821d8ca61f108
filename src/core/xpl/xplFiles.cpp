#include "core/xpl/xplFiles.h"

#include "platform/base/ZUVFileIO.h"

#include <cstdio>
#include <cstring>

void xpl_stdclib_file_callback(uint32_t _op, void *_request) {
    auto &p = static_cast<xplFileRequest *>(_request)->m_param;
    auto stream = [](void *f) { return static_cast<FILE *>(f); };
    switch (_op) {
    case XPL_FILE_FOPEN: p.m_fopen_p.m_result = zuv::openFile(p.m_fopen_p.m_name, p.m_fopen_p.m_mode); break;
    case XPL_FILE_FCLOSE: p.m_fclose_p.m_result = std::fclose(stream(p.m_fclose_p.m_file)); break;
    case XPL_FILE_FSEEK:
        p.m_fseek_p.m_result = std::fseek(stream(p.m_fseek_p.m_file), long(p.m_fseek_p.m_offset), p.m_fseek_p.m_origin);
        break;
    case XPL_FILE_FTELL: p.m_ftell_p.m_result = intptr_t(std::ftell(stream(p.m_ftell_p.m_file))); break;
    case XPL_FILE_FREAD:
        p.m_fread_p.m_result =
            uint32_t(std::fread(p.m_fread_p.m_buffer, p.m_fread_p.m_size, p.m_fread_p.m_count, stream(p.m_fread_p.m_file)));
        break;
    case XPL_FILE_FWRITE:
        p.m_fread_p.m_result = uint32_t(
            std::fwrite(p.m_fread_p.m_buffer, p.m_fread_p.m_size, p.m_fread_p.m_count, stream(p.m_fread_p.m_file)));
        break;
    case XPL_FILE_FEOF: p.m_feof_p.m_result = std::feof(stream(p.m_feof_p.m_file)); break;
    case XPL_FILE_TMPFILE: p.m_tmpfile_p.m_result = std::tmpfile(); break;
    case XPL_FILE_GETC: p.m_getc_p.m_result = std::getc(stream(p.m_getc_p.m_file)); break;
    case XPL_FILE_UNGETC: p.m_ungetc_p.m_result = std::ungetc(p.m_ungetc_p.m_char, stream(p.m_ungetc_p.m_file)); break;
    case XPL_FILE_REMOVE: p.m_remove_p.m_result = std::remove(p.m_remove_p.m_name); break;
    case XPL_FILE_RENAME: p.m_rename_p.m_result = std::rename(p.m_rename_p.m_old_name, p.m_rename_p.m_new_name); break;
    default: break;
    }
}

static void fileRequest(uint32_t op, xplFileRequest *r) {
    XPL_ASSERT(xplGlobals_get()->file_cb);
    xplGlobals_get()->file_cb(op, r);
}

xplFile *xpl_fopen(const char *_file_name, const char *_access_mode) {
    XPL_ASSERT(_file_name);
    XPL_ASSERT(_access_mode);
    xplFileRequest r{};
    r.m_param.m_fopen_p = {_file_name, _access_mode, nullptr};
    fileRequest(XPL_FILE_FOPEN, &r);
    return r.m_param.m_fopen_p.m_result;
}

xplFile *xpl_freopen(const char *_file_name, const char *_access_mode, xplFile *_file) {
    xpl_fclose(_file);
    return xpl_fopen(_file_name, _access_mode);
}

int32_t xpl_fclose(xplFile *_file) {
    if (!_file) return -1;
    xplFileRequest r{};
    r.m_param.m_fclose_p = {_file, 0};
    fileRequest(XPL_FILE_FCLOSE, &r);
    return r.m_param.m_fclose_p.m_result;
}

int32_t xpl_fseek(xplFile *_file, intptr_t _offset, int32_t _origin) {
    XPL_ASSERT(_file);
    xplFileRequest r{};
    r.m_param.m_fseek_p = {_file, _offset, _origin, 0};
    fileRequest(XPL_FILE_FSEEK, &r);
    return r.m_param.m_fseek_p.m_result;
}

intptr_t xpl_ftell(xplFile *_file) {
    XPL_ASSERT(_file);
    xplFileRequest r{};
    r.m_param.m_ftell_p = {_file, 0};
    fileRequest(XPL_FILE_FTELL, &r);
    return r.m_param.m_ftell_p.m_result;
}

void xpl_rewind(xplFile *_file) { xpl_fseek(_file, 0, SEEK_SET); }

static uint32_t readWrite(uint32_t op, const void *buffer, uint32_t size, uint32_t count, xplFile *file) {
    XPL_ASSERT(buffer);
    XPL_ASSERT(file);
    xplFileRequest r{};
    r.m_param.m_fread_p = {const_cast<void *>(buffer), size, count, file, 0};
    fileRequest(op, &r);
    return r.m_param.m_fread_p.m_result;
}

uint32_t xpl_fread(void *_buffer, uint32_t _size, uint32_t _count, xplFile *_file) {
    return readWrite(XPL_FILE_FREAD, _buffer, _size, _count, _file);
}

uint32_t xpl_fwrite(const void *_buffer, uint32_t _size, uint32_t _count, xplFile *_file) {
    return readWrite(XPL_FILE_FWRITE, _buffer, _size, _count, _file);
}

int32_t xpl_feof(xplFile *_file) {
    XPL_ASSERT(_file);
    xplFileRequest r{};
    r.m_param.m_feof_p = {_file, 0};
    fileRequest(XPL_FILE_FEOF, &r);
    return r.m_param.m_feof_p.m_result;
}

xplFile *xpl_tmpfile(void) {
    xplFileRequest r{};
    fileRequest(XPL_FILE_TMPFILE, &r);
    return r.m_param.m_tmpfile_p.m_result;
}

int32_t xpl_getc(xplFile *_file) {
    XPL_ASSERT(_file);
    xplFileRequest r{};
    r.m_param.m_getc_p = {_file, 0};
    fileRequest(XPL_FILE_GETC, &r);
    return r.m_param.m_getc_p.m_result;
}

int32_t xpl_fgetc(xplFile *_file) { return xpl_getc(_file); }

int32_t xpl_ungetc(int32_t _char, xplFile *_file) {
    XPL_ASSERT(_file);
    xplFileRequest r{};
    r.m_param.m_ungetc_p = {_file, _char, 0};
    fileRequest(XPL_FILE_UNGETC, &r);
    return r.m_param.m_ungetc_p.m_result;
}

int32_t xpl_remove(const char *_file_name) {
    XPL_ASSERT(_file_name);
    xplFileRequest r{};
    r.m_param.m_remove_p = {_file_name, 0};
    fileRequest(XPL_FILE_REMOVE, &r);
    return r.m_param.m_remove_p.m_result;
}

int32_t xpl_rename(const char *_old_name, const char *_new_name) {
    XPL_ASSERT(_old_name);
    XPL_ASSERT(_new_name);
    xplFileRequest r{};
    r.m_param.m_rename_p = {_old_name, _new_name, 0};
    fileRequest(XPL_FILE_RENAME, &r);
    return r.m_param.m_rename_p.m_result;
}

char *xpl_fgets(char *_buffer, int32_t _count, xplFile *_file) {
    XPL_ASSERT(_buffer);
    XPL_ASSERT(_file);
    if (_count <= 0) return nullptr;
    int32_t n = 0;
    while (n < _count - 1) {
        int32_t c = xpl_getc(_file);
        if (c == EOF) break;
        _buffer[n++] = char(c);
        if (c == '\n') break;
    }
    _buffer[n] = '\0';
    return n == 0 && _count > 1 ? nullptr : _buffer;
}

int32_t xpl_fputs(const char *_str, xplFile *_file) {
    XPL_ASSERT(_str);
    size_t len = std::strlen(_str);
    if (len) xpl_fwrite(_str, 1, uint32_t(len), _file);
    return 0;
}

int32_t xpl_fexists(const char *_file_name) {
    xplFile *f = xpl_fopen(_file_name, "r");
    if (!f) return 0;
    xpl_fclose(f);
    return 1;
}

void *xpl_read_file(const char *_file_name, uint32_t *_size, int32_t _terminate) {
    if (_size) *_size = 0;
    xplFile *f = xpl_fopen(_file_name, "r");
    if (!f) return nullptr;
    void *block = nullptr;
    intptr_t length = -1;
    if (xpl_fseek(f, 0, SEEK_END) == 0) length = xpl_ftell(f);
    if (length >= 0 && uint64_t(length) + 1 <= UINT32_MAX && xpl_fseek(f, 0, SEEK_SET) == 0) {
        uint32_t n = uint32_t(length);
        block = xpl_malloc(_terminate ? n + 1 : (n ? n : 1));
        if (block) {
            uint32_t got = n ? xpl_fread(block, 1, n, f) : 0;
            if (got != n) {
                xpl_free(block);
                block = nullptr;
            } else {
                if (_terminate) static_cast<char *>(block)[n] = '\0';
                if (_size) *_size = n;
            }
        }
    }
    xpl_fclose(f);
    return block;
}

xplErr xpl_write_file(const char *_file_name, const char *_access_mode, const void *_data, uint32_t _size) {
    xplFile *f = xpl_fopen(_file_name, _access_mode);
    if (!f) return XPL_FILE_OPEN_ERR;
    uint32_t written = _size ? xpl_fwrite(_data, 1, _size, f) : 0;
    int32_t closed = xpl_fclose(f);
    return (written != _size || closed != 0) ? XPL_FILE_WRITE_ERR : XPL_NOERR;
}

int32_t xpl_stripFileExtension(char *_file_name) {
    XPL_ASSERT(_file_name);
    size_t len = std::strlen(_file_name);
    for (size_t i = len; i-- > 1;) {
        if (_file_name[i] == '.') {
            _file_name[i] = '\0';
            return 1;
        }
    }
    return 0;
}

int32_t xpl_changeFileExtension(char *_file_name, const char *_extension) {
    XPL_ASSERT(_extension);
    if (!xpl_stripFileExtension(_file_name)) return 0;
    std::strcat(_file_name, _extension);
    return 1;
}
