#include "core/xpl/xplIniFile.h"

#include "core/xpl/xplFiles.h"
#include "core/xpl/xplText.h"

#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace {

constexpr int32_t kLineSize = 512;
constexpr size_t kMaxSectionName = 507;
constexpr size_t kMaxKeyName = 508;
constexpr size_t kMaxKeyLine = 509; // key, '=' and value

// ---- line syntax ----------------------------------------------------------------

// A header: first non-blank '[' and a ']' somewhere after it.
bool headerName(const char *_line, const char **_name, size_t *_length) {
    const char *p = xplText_skipLeadingWhiteSpace(_line);
    if (*p != '[') return false;
    const char *close = strchr(p + 1, ']');
    if (!close) return false;
    *_name = p + 1;
    *_length = (size_t)(close - (p + 1));
    return true;
}

bool isComment(const char *_line) {
    const char *p = xplText_skipLeadingWhiteSpace(_line);
    return *p == ';' || *p == '#';
}

const char *separatorOf(const char *_line) {
    const char *sep = strchr(_line, '=');
    return sep ? sep : strchr(_line, ':');
}

// Names match over their whole length, ASCII letters folded.
bool sameName(const char *_text, size_t _length, const char *_name) {
    return strlen(_name) == _length && xplText_strnicmp(_text, _name, _length) == 0;
}

struct KeyLine {
    std::string key;
    std::string value;
};

// A key line's trimmed key and its trimmed, unquoted value.
bool parseKeyLine(const char *_line, KeyLine *_out) {
    const char *sep = separatorOf(_line);
    if (!sep) return false;
    const char *keyStart = xplText_skipLeadingWhiteSpace(_line);
    const char *keyEnd = xplText_skipTrailingWhiteSpace(sep, keyStart);
    const char *valueStart = xplText_skipLeadingWhiteSpace(sep + 1);
    const char *valueEnd = xplText_skipTrailingWhiteSpace(valueStart + strlen(valueStart), valueStart);
    if (valueEnd - valueStart >= 2 && *valueStart == '"' && valueEnd[-1] == '"') {
        ++valueStart;
        --valueEnd;
    }
    _out->key.assign(keyStart, (size_t)(keyEnd - keyStart));
    _out->value.assign(valueStart, (size_t)(valueEnd - valueStart));
    return true;
}

// ---- finding an entry -------------------------------------------------------------

// Looks up an entry on an open file: with a section index, the name of that
// header; with a key index, the name of that key; otherwise the key's value.
// Copies the result (cut) into the buffer; -1 when the entry is not there.
int32_t getkeystring(xplFile *_fp, const char *_section, const char *_key, int32_t _idxSection,
                     int32_t _idxKey, char *_buffer, int32_t _size) {
    char line[kLineSize];
    std::string result;
    const bool named = _section && *_section;
    bool found = false;
    if (named || _idxSection >= 0) {
        int32_t counter = -1;
        bool byName = false, byIndex = false;
        while (!byName && !byIndex && xpl_fgets(line, kLineSize, _fp)) {
            const char *name;
            size_t length;
            if (!headerName(line, &name, &length)) continue;
            if (named && sameName(name, length, _section))
                byName = true;
            else if (++counter == _idxSection)
                byIndex = true;
            if (byIndex) result.assign(name, length);
        }
        if (byIndex)
            found = true;
        else if (!byName)
            return -1;
    }
    if (!found) {
        const char *Key = _key;
        const int32_t idxKey = _idxKey;
        XPL_ASSERT(Key != NULL || idxKey >= 0);
        int32_t counter = -1;
        while (!found && xpl_fgets(line, kLineSize, _fp)) {
            const char *name;
            size_t length;
            if (headerName(line, &name, &length)) return -1;
            KeyLine entry;
            if (isComment(line) || !parseKeyLine(line, &entry)) continue;
            const bool byName = _key && sameName(entry.key.data(), entry.key.size(), _key);
            if (byName || ++counter == _idxKey) {
                result = _idxKey >= 0 ? entry.key : entry.value;
                found = true;
            }
        }
        if (!found) return -1;
    }
    xplText_strncpy(_buffer, result.c_str(), (size_t)_size);
    return (int32_t)strlen(_buffer);
}

// Opens the file and looks the entry up; -1 when the file or entry is missing.
int32_t lookUp(const char *_file_name, const char *_section, const char *_key, int32_t _idxSection,
               int32_t _idxKey, char *_buffer, int32_t _size) {
    xplFile *fp = _file_name ? xpl_fopen(_file_name, "rt") : nullptr;
    if (!fp) return -1;
    const int32_t length = getkeystring(fp, _section, _key, _idxSection, _idxKey, _buffer, _size);
    xpl_fclose(fp);
    return length;
}

int32_t nameAt(const char *_section, int32_t _idxSection, int32_t _idxKey, char *_buffer, int32_t _size,
               const char *_file_name) {
    if (!_buffer || _size <= 0 || (_idxSection < 0 && _idxKey < 0)) return 0;
    const int32_t length = lookUp(_file_name, _section, nullptr, _idxSection, _idxKey, _buffer, _size);
    if (length < 0) {
        *_buffer = '\0';
        return 0;
    }
    return length;
}

// ---- writing ------------------------------------------------------------------------

// Writes lines and remembers whether any was written and whether one failed.
struct Writer {
    xplFile *fp;
    bool wroteAny = false;
    bool failed = false;

    void put(const char *_text) {
        if (*_text && xpl_fputs(_text, fp) < 0) failed = true;
        wroteAny = true;
    }
    void put(const std::string &_text) { put(_text.c_str()); }

    // The copying rule: leading white space removed, empty lines dropped, one
    // empty line before every header except at the very start of the file.
    void copy(const char *_line) {
        const char *p = xplText_skipLeadingWhiteSpace(_line);
        if (!*p) return;
        const char *name;
        size_t length;
        if (wroteAny && headerName(p, &name, &length)) put("\n");
        put(p);
    }
};

void writesection(Writer &_out, const char *_section) {
    std::string line = "[";
    line.append(_section, strnlen(_section, kMaxSectionName));
    _out.put(line + "]\n");
}

void writekey(Writer &_out, const char *_key, const char *_value) {
    std::string line(_key, strnlen(_key, kMaxKeyName));
    line += '=';
    line.append(_value, strnlen(_value, kMaxKeyLine - line.size()));
    _out.put(line + "\n");
}

// The temporary file's name pattern: the file's name with its last character
// replaced by '~', made unique by mkstemp.
std::string ini_tempname(const char *_file_name) {
    std::string name = _file_name;
    if (!name.empty()) name.back() = '~';
    return name + "XXXXXX";
}

// The key of a line as the writer matches it: from the first non-blank up to
// the separator, nothing removed.
bool rawKeyMatches(const char *_line, const char *_key) {
    const char *sep = separatorOf(_line);
    if (!sep) return false;
    const char *start = xplText_skipLeadingWhiteSpace(_line);
    return sep >= start && sameName(start, (size_t)(sep - start), _key);
}

void copyRest(xplFile *_in, Writer &_out) {
    char line[kLineSize];
    while (xpl_fgets(line, kLineSize, _in))
        _out.copy(line);
}

// The rewrite of an existing file's lines into _out (steps of putString).
void rewrite(xplFile *_in, Writer &_out, const char *_section, const char *_key, const char *_value) {
    char line[kLineSize];
    const char *name;
    size_t length;
    const bool setting = _key && _value;
    if (_section && *_section) {
        bool inSection = false;
        while (!inSection && xpl_fgets(line, kLineSize, _in)) {
            if (headerName(line, &name, &length) && sameName(name, length, _section)) {
                inSection = true;
                if (_key) _out.copy(line); // a section being deleted loses its header
            } else {
                _out.copy(line);
            }
        }
        if (!inSection) {
            if (setting) {
                _out.put("\n"); // the last line may have had no line feed
                writesection(_out, _section);
                writekey(_out, _key, _value);
            }
            return;
        }
    }
    while (xpl_fgets(line, kLineSize, _in)) {
        const char *p = xplText_skipLeadingWhiteSpace(line);
        if (headerName(p, &name, &length)) {
            // The next section: the key goes at the end of this one.
            if (setting) {
                writekey(_out, _key, _value);
                _out.put("\n");
            }
            _out.put(p);
            copyRest(_in, _out);
            return;
        }
        if (_key && rawKeyMatches(p, _key)) {
            if (_value) writekey(_out, _key, _value);
            copyRest(_in, _out);
            return;
        }
        if (_key) _out.copy(line); // lines of a section being deleted are dropped
    }
    if (setting) {
        _out.put("\n"); // the last line may have had no line feed
        writekey(_out, _key, _value);
    }
}

} // namespace

int32_t xplIniFile_getString(const char *_section, const char *_key, const char *_default, char *_buffer,
                             int32_t _size, const char *_file_name) {
    if (!_buffer || _size <= 0 || !_key) return 0;
    const int32_t length = lookUp(_file_name, _section, _key, -1, -1, _buffer, _size);
    if (length >= 0) return length;
    xplText_strncpy(_buffer, _default ? _default : "", (size_t)_size);
    return (int32_t)strlen(_buffer);
}

int32_t xplIniFile_getInt(const char *_section, const char *_key, int32_t _default, const char *_file_name) {
    char buffer[64];
    if (xplIniFile_getString(_section, _key, "", buffer, sizeof(buffer), _file_name) == 0) return _default;
    return (int32_t)strtol(buffer, nullptr, 10);
}

float xplIniFile_getFloat(const char *_section, const char *_key, float _default, const char *_file_name) {
    char buffer[64];
    if (xplIniFile_getString(_section, _key, "", buffer, sizeof(buffer), _file_name) == 0) return _default;
    return strtof(buffer, nullptr);
}

int32_t xplIniFile_getSection(int32_t _index, char *_buffer, int32_t _size, const char *_file_name) {
    if (_index < 0) return 0;
    return nameAt(nullptr, _index, -1, _buffer, _size, _file_name);
}

int32_t xplIniFile_getKey(const char *_section, int32_t _index, char *_buffer, int32_t _size,
                          const char *_file_name) {
    if (_index < 0) return 0;
    return nameAt(_section, -1, _index, _buffer, _size, _file_name);
}

int32_t xplIniFile_putString(const char *_section, const char *_key, const char *_value,
                             const char *Filename) {
    XPL_ASSERT(Filename != NULL);
    xplFile *in = xpl_fopen(Filename, "rt");
    if (!in) {
        if (!_key || !_value) return 1;
        Writer out{xpl_fopen(Filename, "wt")};
        if (!out.fp) return 0;
        if (_section && *_section) writesection(out, _section);
        writekey(out, _key, _value);
        if (xpl_fclose(out.fp) != 0 || out.failed) {
            xpl_remove(Filename);
            return 0;
        }
        return 1;
    }

    // The new content goes to a fresh file beside the old one, which it
    // replaces only when all of it was written.
    std::string temp = ini_tempname(Filename);
    const int fd = mkstemp(temp.data());
    if (fd < 0) {
        xpl_fclose(in);
        return 0;
    }
    struct stat st;
    if (stat(Filename, &st) == 0) fchmod(fd, st.st_mode & 07777);
    close(fd);
    Writer out{xpl_fopen(temp.c_str(), "wt")};
    if (!out.fp) {
        xpl_fclose(in);
        xpl_remove(temp.c_str());
        return 0;
    }
    rewrite(in, out, _section, _key, _value);
    xpl_fclose(in);
    bool ok = xpl_fclose(out.fp) == 0 && !out.failed;
    if (ok) {
        const int sync = open(temp.c_str(), O_RDONLY | O_CLOEXEC);
        if (sync >= 0) {
            ok = fsync(sync) == 0;
            close(sync);
        }
    }
    if (ok) ok = xpl_rename(temp.c_str(), Filename) == 0;
    if (!ok) xpl_remove(temp.c_str());
    return ok ? 1 : 0;
}

int32_t xplIniFile_putInt(const char *_section, const char *_key, int32_t _value, const char *_file_name) {
    char text[12];
    xplText_intToString(_value, text);
    return xplIniFile_putString(_section, _key, text, _file_name);
}
