#include "beam/LavInit.h"

#include "beam/Logging.h"
#include "beam/ZUVBeamVersion.h"
#include "platform/base/ZUVUserDefaults.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace zuv::beam::lav {

namespace {

// Severity of a libav log level: panic, fatal and error are errors, warning a
// warning, everything else information.
int32_t severity_for_level(int level) {
    uint32_t bits = static_cast<uint32_t>(level);
    uint32_t index = (bits >> 3) | (bits << 29);
    if (index <= 2) return logging::kError;
    if (index == 3) return logging::kWarning;
    return logging::kInfo;
}

struct LineAssembler {
    std::mutex mutex;
    std::map<std::thread::id, std::string> pending; // one partial line per thread that ever logged
};

LineAssembler &assembler() {
    static auto *instance = new LineAssembler; // lives until process exit; libav may log from exit handlers
    return *instance;
}

// Debug and trace write lines for every packet and frame: a channel that streams would fill
// its disk with them in days, so verbose is the default.
int configured_level() {
    return log_level_for_setting(UserDefaults::standard().string("LibAVLogLevel"));
}

void run_setup() {
    ZUVBEAM_LOG(logging::kInfo) << "ZUVBeam ver. '" << kZUVBeamGITFullTagName << "', GIT SHA "
                                << kZUVBeamGITRevision << (kZUVBeamIsDirty != 0 ? " (dirty)" : "") << ".";
    // FFmpeg 5.1 registers its codecs, formats and filters and serialises its
    // non-reentrant parts by itself: there is no lock manager to install and
    // nothing to register.
    av_log_set_callback(&fwd_log);
    avformat_network_init();
    av_log_set_level(configured_level());
    ZUVBEAM_LOG(logging::kInfo) << "Initialized LibAV Ver. " << LIBAVUTIL_VERSION_MAJOR << "."
                                << LIBAVUTIL_VERSION_MINOR << "." << LIBAVUTIL_VERSION_MICRO << "\n";
    std::signal(SIGPIPE, SIG_IGN);
    ZUVBEAM_LOG(logging::kInfo) << "SIGPIPE handler is set to SIG_IGN during initialization.";
}

} // namespace

void Init::initialize() {
    static std::once_flag once;
    std::call_once(once, run_setup);
}

int log_level_for_setting(const std::string &setting) {
    static const std::pair<const char *, int> names[] = {
        {"quiet", AV_LOG_QUIET}, {"panic", AV_LOG_PANIC},     {"fatal", AV_LOG_FATAL}, {"error", AV_LOG_ERROR},
        {"warning", AV_LOG_WARNING}, {"info", AV_LOG_INFO}, {"verbose", AV_LOG_VERBOSE}, {"debug", AV_LOG_DEBUG},
        {"trace", AV_LOG_TRACE}};
    for (const auto &[name, level] : names)
        if (setting == name) return level;
    char *end = nullptr;
    const long number = std::strtol(setting.c_str(), &end, 10);
    if (!setting.empty() && *end == '\0' && number >= AV_LOG_QUIET && number <= AV_LOG_TRACE) return int(number);
    return AV_LOG_VERBOSE;
}

void fwd_log(void *, int level, const char *format, va_list arguments) {
    LineAssembler &lines = assembler();
    // libav hands its callback every message whatever the level; its own default callback is
    // what filters, so this one does the same.
    if (level == AV_LOG_QUIET || level > av_log_get_level()) return;
    const int32_t severity = severity_for_level(level);

    char text[1024];
    va_list copy;
    va_copy(copy, arguments);
    int written = std::vsnprintf(text, sizeof text, format, copy);
    va_end(copy);
    if (written <= 0 || text[0] == '\0') return;

    std::lock_guard guard(lines.mutex);
    std::string &pending = lines.pending[std::this_thread::get_id()];
    for (const char *c = text; *c; ++c) {
        if (*c == '\n') {
            ZUVBEAM_LOG(severity) << "LibAV: " << utils::redact_url_password(pending);
            pending.clear();
        } else {
            pending.push_back(*c);
        }
    }
}

} // namespace zuv::beam::lav

namespace zuv::beam::utils {

std::string lav_error_text(int lavErrorCode) {
    char text[1024] = {};
    av_strerror(lavErrorCode, text, sizeof text);
    return text;
}

void log_lav_error(int lavErrorCode, int) {
    ZUVBEAM_LOG(logging::kError) << "LAV-error: '" << lav_error_text(lavErrorCode) << "'";
}

} // namespace zuv::beam::utils

std::string zuv::beam::utils::redact_url_password(const std::string &text) {
    std::string redacted = text;
    size_t scheme = redacted.find("://");
    while (scheme != std::string::npos) {
        const size_t authorityStart = scheme + 3;
        size_t authorityEnd = redacted.find_first_of("/?# \t\n'\"", authorityStart);
        if (authorityEnd == std::string::npos) authorityEnd = redacted.size();
        const size_t at = redacted.rfind('@', authorityEnd == 0 ? 0 : authorityEnd - 1);
        const size_t colon = redacted.find(':', authorityStart);
        if (at != std::string::npos && at >= authorityStart && at < authorityEnd && colon < at) {
            redacted.replace(colon + 1, at - colon - 1, "****");
            authorityEnd = colon + 1 + 4 + (authorityEnd - at);
        }
        scheme = redacted.find("://", authorityEnd);
    }
    return redacted;
}
