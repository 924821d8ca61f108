// The system log of a process: every message goes to the system's syslog
// and to the outputs the process adds (standard error, a log file), one line
// per message in the form
//
//   Dec 14 09:05:01 hostname sender[pid] <Level>: text
//
// Levels are the syslog levels 0 (Emergency) to 7 (Debug). The filter level
// limits what reaches syslog and the outputs added as console outputs; other
// outputs receive every message. Any thread may log; each message is
// written to each output with a single write.
//
// A log file can roll: it goes on in a new file at midnight and at a size
// limit (addRollingOutput).
//
// A file never keeps part of a line: when a file output takes only part of
// one (a full disk), the file is cut back to where the line began and the
// line is kept, with the lines after it, to be written whole once the file
// takes them again. What is kept is bounded; the lines dropped beyond that
// are counted in a line of their own when writing resumes.
#pragma once

#include "platform/base/zuv_export.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace zuv::systemlog {

// Messages up to this level reach syslog and the console outputs (0 to 7; default 7).
ZUV_EXPORT void setFilterLevel(int maxLevel);
ZUV_EXPORT int filterLevel();

// Adds a file descriptor as an output (the log keeps no ownership); false
// for a descriptor that is not open for writing. Adding one twice replaces it.
ZUV_EXPORT bool addOutput(int fd, bool console);
// Adds a log file as an output that goes on in a new file before the first
// line of each local day, and before a line that would take it past maxBytes
// (0: no size limit; a file holds at least one line after what it began
// with). openNext opens the next file, ready for lines, and answers its
// descriptor, or -1 to go on in the current file and try again a minute
// later; it is called with the log's lock held and must not log. The next
// file takes the place of the descriptor (close-on-exec), so the number
// stays that of the current log file.
ZUV_EXPORT bool addRollingOutput(int fd, uint64_t maxBytes, std::function<int()> openNext);
ZUV_EXPORT void removeOutput(int fd);

// The line written for a message, line end included.
ZUV_EXPORT std::string formatLine(int level, std::string_view sender, std::string_view text);

// Writes all bytes to a descriptor, going on after interruptions and short
// writes; false when the descriptor takes no more.
ZUV_EXPORT bool writeFully(int fd, std::string_view bytes);

// Appends the bytes to a file as one piece: on a short or failed write the
// file is cut back to its length before, so it holds all of them or none
// (false). A descriptor that cannot be cut back (a pipe, a terminal) gets
// what writeFully gives it. On failure errno is the write's.
ZUV_EXPORT bool appendWhole(int fd, std::string_view bytes);

// Writes the message's line to standard error unless standard error is
// already an output that takes it: for failures an operator must see even
// when the log file lies on the disk that failed.
ZUV_EXPORT void echoToStandardError(int level, std::string_view sender, std::string_view text);

// Logs the text at the level (clamped to 0-7) with the sender's name; false
// when an output could not take the whole line (a file output keeps it).
ZUV_EXPORT bool log(int level, std::string_view sender, std::string_view text);

} // namespace zuv::systemlog
