// One-time set-up of the FFmpeg libraries for the streaming library, and the
// forwarding of FFmpeg's log into the library's log as whole lines.
#pragma once

#include <cstdarg>
#include <string>

namespace zuv::beam::lav {

class Init {
  public:
    // Runs the set-up once per process; concurrent first callers wait for it.
    static void initialize();
};

// FFmpeg's log callback: assembles each thread's text into lines and logs
// every completed line as "LibAV: " and the line. Messages above libav's
// current level (av_log_get_level()) are dropped.
void fwd_log(void *context, int level, const char *format, va_list arguments);

// The libav level a value of the setting "LibAVLogLevel" names: a number
// from quiet (-8) to trace (56) or one of libav's names ("quiet" … "trace");
// verbose for anything else. The set-up sets libav's level to it.
int log_level_for_setting(const std::string &setting);

} // namespace zuv::beam::lav

#include <string>

namespace zuv::beam::utils {

// FFmpeg's text for an error code.
std::string lav_error_text(int lavErrorCode);

// Logs "LAV-error: '<FFmpeg's text for the code>'" at severity 2.
void log_lav_error(int lavErrorCode, int severity);

// The text with the password of every URL's user part ("scheme://user:password@host")
// replaced by "****"; every log line that may show a stream URL goes through it,
// libav's own lines included.
std::string redact_url_password(const std::string &text);

} // namespace zuv::beam::utils
