// The "RouterOnePlugIn" bundle: Leitch routers on a serial line, in the
// terminal form ("source n", "destination n") or the pass-through form
// ("@ X:0/output,input"). Replies are read and discarded.
//
// A router may never go quiet (one that reports its status all the time):
// reading away what it said before a command, and reading its status, end at
// a deadline (the setting "leitchReadDeadline", seconds, 1 by default), the
// status also at the router's prompt that ends its reply.
#include "core/plugin/side/ZUVPlugInDispatch.h"
#include "plugins/SerialPort/ZUVSerialRouter.h"
#include "platform/base/ZUVUserDefaults.h"

#include <chrono>
#include <cstdio>
#include <string>

using namespace zuv::plugin;
using namespace zuv::serial;

namespace {

enum : uint32_t {
    kLeitchSetReporting = ZUV_FOURCC('s', 'r', 'e', 'p'),
    kLeitchReadStatus = ZUV_FOURCC('r', 'e', 'a', 'd'),
    kLeitchSetPassThrough = ZUV_FOURCC('s', 'p', 't', 'p'),
};

struct RouterOneLocals {
    SerialRouterLink m_link;
    uint32_t m_pass_through;
};
static_assert(sizeof(RouterOneLocals) == 24 && offsetof(RouterOneLocals, m_pass_through) == 16);

constexpr uint32_t kReplySize = 256;
constexpr const char *kReadDeadlineKey = "leitchReadDeadline";
constexpr double kDefaultReadDeadlineSeconds = 1.0;
// The router's prompt: it has answered and waits for the next command.
constexpr char kPrompt = '>';

// When a read that the line keeps feeding must end.
std::chrono::steady_clock::time_point readDeadline() {
    double seconds = zuv::UserDefaults::standard().real(kReadDeadlineKey, kDefaultReadDeadlineSeconds);
    if (!(seconds > 0) || seconds > 3600) seconds = kDefaultReadDeadlineSeconds;
    return std::chrono::steady_clock::now() +
           std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
}

// The reply has ended once the prompt begins a line: what follows it is
// already the router's next report.
bool holdsPrompt(const std::string &text) {
    return (!text.empty() && text[0] == kPrompt) || text.find(std::string("\n") + kPrompt) != std::string::npos;
}

ZUVErr writeLine(const RouterPort &port, const char *format, uint32_t a, uint32_t b = 0) {
    char line[64];
    const int n = std::snprintf(line, sizeof line, format, a, b);
    return port.write(line, uint32_t(n));
}

ZUVErr readReply(const RouterPort &port) {
    uint8_t reply[kReplySize];
    uint32_t count = 0;
    return port.read(reply, sizeof reply, &count);
}

// Reads away whatever the router sent before, flushing after each chunk,
// until it is quiet or the deadline has passed.
ZUVErr drain(const RouterPort &port) {
    uint8_t pending[kReplySize];
    const auto deadline = readDeadline();
    for (;;) {
        uint32_t count = 0;
        if (const ZUVErr err = port.read(pending, sizeof pending, &count); ZUV_FAILED(err)) return err;
        if (count == 0) return ZUVPLUGIN_NOERR;
        if (const ZUVErr err = port.flush(); ZUV_FAILED(err)) return err;
        if (std::chrono::steady_clock::now() >= deadline) return ZUVPLUGIN_NOERR;
    }
}

ZUVErr switchVideo(ZUVPlugInEntry *self, const RouterPort &port, uint32_t input, uint32_t output) {
    if (const ZUVErr err = port.flush(); ZUV_FAILED(err)) return err;
    if (const ZUVErr err = drain(port); ZUV_FAILED(err)) return err;
    if (static_cast<RouterOneLocals *>(self->m_locals)->m_pass_through) {
        if (const ZUVErr err = writeLine(port, "@ X:0/%u,%u\r\n", output, input)) return err;
        return readReply(port);
    }
    const ZUVErr source = writeLine(port, "source %u\r\n", input);
    if (ZUV_FAILED(source)) return source;
    if (source == ZUVPLUGIN_NOERR) {
        if (const ZUVErr err = readReply(port); ZUV_FAILED(err)) return err;
    }
    if (const ZUVErr err = writeLine(port, "destination %u\r\n", output)) return err;
    return readReply(port);
}

// Asks for the status and prints what the router answers until it goes
// quiet, ends its reply with its prompt, or the deadline has passed.
ZUVErr readStatus(ZUVPlugInEntry *entry) {
    const RouterPort port = routerPortOf(entry);
    if (!port.io) return ZUVPLUGIN_NOERR;
    const ZUVErr sent = port.write("READ\r\n", 6);
    if (ZUV_FAILED(sent)) return sent;
    if (sent != ZUVPLUGIN_NOERR) return ZUVPLUGIN_NOERR;
    const auto deadline = readDeadline();
    char text[4096 + 1];
    std::string reply;
    for (;;) {
        uint32_t count = 0;
        if (const ZUVErr err = port.read(text, 4096, &count); ZUV_FAILED(err)) return err;
        if (count == 0) return ZUVPLUGIN_NOERR;
        text[count] = 0;
        std::printf("%s", text);
        std::fflush(stdout);
        reply.append(text, count);
        if (holdsPrompt(reply) || std::chrono::steady_clock::now() >= deadline) return ZUVPLUGIN_NOERR;
    }
}

ZUVPlugInParamDesc reportingParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('f', 'l', 'a', 'g'), "m_on_off", kZUVPlugInVarString, 8, 0, "on / off flag"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc readStatusParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('p', 'a', 'd', ' '), "m_pad", kZUVPlugInVarInt32, 4, 0, "pad"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc passThroughParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('u', 'p', 't', 'p'), "m_use_pass_through_protocol", kZUVPlugInVarInt32, 4, 0,
                    "true to use the pass-through protocol, false to use the terminal protocol"),
    ZUVPLUGIN_PARAMS_END,
};

ZUVErr setReporting(ZUVPlugInEntry *, ZUVPlugInParams *) {
    return ZUVPLUGIN_NOERR;
}

ZUVErr setPassThrough(ZUVPlugInEntry *entry, ZUVPlugInParams *params) {
    auto *l = localsOf<RouterOneLocals>(entry);
    if (!l) return ZUVPLUGIN_FAILED_ERR;
    l->m_pass_through = uint32_t(readParam<int32_t>(params, 0));
    return ZUVPLUGIN_NOERR;
}

const Route kRoutes[] = {
    {kRouterSetIOPlugIn, answerSetIOPlugIn}, {kRouterSwitchVideo, answerSwitchVideo<switchVideo>},
    {kLeitchSetReporting, setReporting},     {kLeitchReadStatus, onEntry<readStatus>},
    {kLeitchSetPassThrough, setPassThrough},
};

} // namespace

extern "C" {

ZUVPlugInDescription ZUVPlugIn_identifier = {
    0x00010012,
    ZUV_FOURCC('D', 'E', 'V', 'I'),
    ZUV_FOURCC('L', 'E', 'I', 'T'),
    0,
    4,
    sizeof(RouterOneLocals),
    {0x83, 0x0E, 0x39, 0x60, 0x8A, 0xF3, 0x43, 0x81, 0x85, 0x48, 0x6A, 0x03, 0x3A, 0xA6, 0xD7, 0x80},
    "RouterOnePlugIn",
    "RouterOnePlugIn Router plugin",
    nullptr,
};

ZUVPlugInSelector ZUVPlugIn_selectors[] = {
    ZUVPLUGIN_STANDARD_SELECTORS,
    ZUVPLUGIN_ROW(kLeitchSetReporting, "setReporting", reportingParams, const char *,
                  "set reporting on / off"),
    ZUV_SERIAL_ROUTER_SET_IO_ROW,
    ZUV_SERIAL_ROUTER_SWITCH_ROW,
    ZUVPLUGIN_ROW(kLeitchReadStatus, "readStatus", readStatusParams, int32_t, "read status"),
    ZUVPLUGIN_ROW(kLeitchSetPassThrough, "setUsePassThroughProtocol", passThroughParams, int32_t,
                  "sets whether to use the pass-through protocol or the terminal protocol"),
    ZUVPLUGIN_SELECTORS_END,
};

ZUVErr ZUVPlugIn_dispatch(ZUVPlugInEntry *entry, uint32_t selector, ZUVPlugInParams *params) {
    return dispatch(kRoutes, entry, selector, params);
}

} // extern "C"
