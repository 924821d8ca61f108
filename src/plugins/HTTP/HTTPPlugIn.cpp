// The "HTTP" bundle: a small HTTP/1.1 client that talks through a "TCPSocket"
// instance ('ssok'). 'creq' starts a request, 'shfv' adds its fields in call
// order, 'send' writes it, 'rcv ' reads the final answer (1xx are passed over;
// the body of any final status is kept) and 'ccos' hands the body over as a
// zero-terminated text in this instance's managed memory.
//
// Method, URL and fields are checked: no CR, LF or NUL, no blank in the URL or
// the method, at most 64 KiB of fields and a body of at most 16 MiB, both ways.
// A short, malformed, over-long or timed-out answer is an error. Each socket
// read waits at most the socket's receive time-out, and the whole exchange
// (the request written and its answer read) has one deadline, that time-out
// times kReceiveDeadlineFactor, which also shortens the write or read under
// way: a peer that takes no request, trickles its answer or sends interim
// answers ("100 Continue") without end cannot hold the caller longer (the
// send or the answer then ends in ZUVPLUGIN_TIMEOUT_ERR).
#include "plugins/HTTP/HTTPPlugIn.h"

#include "core/plugin/interfaces/TCPSocketPlugIn.h"
#include "plugins/common/http/ZUVHTTPResponseReader.h"
#include "core/plugin/ZUVPlugInEngine.h"
#include "core/plugin/ZUVPlugInEngineMemory.h"
#include "core/plugin/side/ZUVPlugInDispatch.h"
#include "core/plugin/side/ZUVPlugInSide.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

using namespace zuv::plugin;

namespace {

constexpr int32_t kReceiveDeadlineFactor = 3;

using Clock = std::chrono::steady_clock;

struct Client {
    ZUVPlugInEntry *m_self = nullptr;
    ZUVPlugInEntry *m_socket = nullptr;
    bool m_requested = false;
    std::string m_requestHead;
    std::string m_requestBody;
    size_t m_fieldBytes = 0;
    bool m_received = false;
    std::string m_body;
    ZUVErr m_readError = ZUVPLUGIN_NOERR;
    Clock::time_point m_deadline = Clock::time_point::max(); // of the exchange under way
    zuv::HTTPResponseReader m_reader{[this](char *buffer, size_t size) { return readSocket(buffer, size); },
                                     HTTPClientLimits()};

    // The deadline of an exchange that starts now.
    Clock::time_point exchangeDeadline() {
        TCPSocketInfoParams info{};
        const bool known = callSocket(kTCPSocketGetInfo, &info, sizeof info, &info) == ZUVPLUGIN_NOERR && info.m_receiveMs > 0;
        const int64_t receiveMs = known ? info.m_receiveMs : kTCPSocketDefaultReceiveMs;
        return Clock::now() + std::chrono::milliseconds(receiveMs * kReceiveDeadlineFactor);
    }

    ZUVErr callSocket(uint32_t selector, const void *block, size_t size, void *out = nullptr) {
        ZUVPlugInParams params{};
        if (size) std::memcpy(params.m_params, block, size);
        const ZUVErr err = ZUVPlugInEngine_callPlugInSelectorFromPlugIn(m_self->m_engine, m_self, m_socket, selector,
                                                                         &params);
        if (out) std::memcpy(out, params.m_params, size);
        return err;
    }

    // The wait of a socket call: what is left of the exchange's deadline
    // (0, the socket's receive time-out, without one).
    int32_t waitLeft() const {
        if (m_deadline == Clock::time_point::max()) return 0;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(m_deadline - Clock::now()).count();
        return int32_t(std::clamp<int64_t>(left, 1, INT32_MAX));
    }

    ssize_t readSocket(char *buffer, size_t size) {
        if (Clock::now() >= m_deadline) {
            m_readError = ZUVPLUGIN_TIMEOUT_ERR;
            return -1;
        }
        TCPSocketReadParams p{buffer, uint32_t(size), 0, waitLeft()};
        const ZUVErr err = callSocket(kTCPSocketRead, &p, sizeof p, &p);
        if (err != ZUVPLUGIN_NOERR) {
            m_readError = err;
            return -1;
        }
        return p.m_count;
    }
};

struct HTTPLocals {
    Client *m_client;
};
static_assert(sizeof(HTTPLocals) == 8);

bool hasAny(const char *text, const char *refused) { return std::strpbrk(text, refused) != nullptr; }

bool isError(ZUVErr code) { return (code & 0x80000000u) != 0; }

ZUVErr setSocket(Client &c, ZUVPlugInParams *params) {
    ZUVPlugInEntry *socket = readParam<HTTPSocketParams>(params, 0).m_socket;
    if (!socket) return ZUVPLUGIN_PARAM_ERR;
    const ZUVErr err = ZUVPlugInEngine_isPlugInInstance(c.m_self->m_engine, socket);
    if (err != ZUVPLUGIN_NOERR) return err;
    c.m_socket = socket;
    c.m_reader.Reset();
    return ZUVPLUGIN_NOERR;
}

ZUVErr createRequest(Client &c, ZUVPlugInParams *params) {
    const auto [method, version, url, body] = readParam<HTTPRequestParams>(params, 0);
    c.m_requested = c.m_received = false;
    c.m_deadline = Clock::time_point::max();
    if (!method || !*method || !url || !*url || !version) return ZUVPLUGIN_PARAM_ERR;
    if (hasAny(method, " \t\r\n") || hasAny(url, " \t\r\n") || (std::strcmp(version, "HTTP/1.1") != 0 &&
                                                               std::strcmp(version, "HTTP/1.0") != 0))
        return ZUVPLUGIN_PARAM_ERR;
    const size_t bodyLength = body ? std::strlen(body) : 0;
    if (bodyLength > kHTTPMaxBodyLength) return ZUVPLUGIN_PARAM_ERR;
    c.m_requestHead = std::string(method) + " " + url + " " + version + "\r\n";
    c.m_requestBody.assign(body ? body : "", bodyLength);
    c.m_fieldBytes = 0;
    c.m_requested = true;
    return ZUVPLUGIN_NOERR;
}

ZUVErr setHeaderField(Client &c, ZUVPlugInParams *params) {
    const auto [name, value] = readParam<HTTPHeaderFieldParams>(params, 0);
    if (!c.m_requested) return ZUVPLUGIN_FAILED_ERR;
    if (!name || !*name || !value || hasAny(name, " \t\r\n:") || hasAny(value, "\r\n")) return ZUVPLUGIN_PARAM_ERR;
    const std::string line = std::string(name) + ": " + value + "\r\n";
    if (c.m_fieldBytes + line.size() > kHTTPMaxFieldBytes) return ZUVPLUGIN_PARAM_ERR;
    c.m_fieldBytes += line.size();
    c.m_requestHead += line;
    return ZUVPLUGIN_NOERR;
}

ZUVErr send(Client &c) {
    if (!c.m_requested) return ZUVPLUGIN_FAILED_ERR;
    if (!c.m_socket) return ZUVPLUGIN_SOCKET_CLOSED_ERR;
    const std::string request = c.m_requestHead + "\r\n" + c.m_requestBody;
    c.m_deadline = c.exchangeDeadline(); // the answer's reads keep it
    TCPSocketWriteParams p{request.data(), uint32_t(request.size()), c.waitLeft()};
    const ZUVErr err = c.callSocket(kTCPSocketWrite, &p, sizeof p);
    if (err != ZUVPLUGIN_NOERR) {
        c.m_reader.Reset(); // the connection was opened again or is gone
        c.m_deadline = Clock::time_point::max();
    }
    return err;
}

ZUVErr receive(Client &c) {
    if (!c.m_requested) return ZUVPLUGIN_FAILED_ERR;
    if (!c.m_socket) return ZUVPLUGIN_SOCKET_CLOSED_ERR;
    c.m_received = false;
    c.m_body.clear();
    c.m_readError = ZUVPLUGIN_NOERR;
    if (c.m_deadline == Clock::time_point::max()) c.m_deadline = c.exchangeDeadline(); // an answer without a request sent
    zuv::HTTPResponse response;
    const auto r = c.m_reader.ReadResponse(response);
    c.m_deadline = Clock::time_point::max();
    if (r != zuv::HTTPResponseReader::Read::Done || response.m_close) {
        // what is left on this connection is no answer: the next request opens a new one
        c.m_reader.Reset();
        c.callSocket(kTCPSocketClose, nullptr, 0);
    }
    if (c.m_readError != ZUVPLUGIN_NOERR) return c.m_readError;
    if (r == zuv::HTTPResponseReader::Read::Failed) return ZUVPLUGIN_GENERIC_ERR;
    if (!response.m_complete || response.m_status < 200 || response.m_status > 999)
        return response.m_lines.empty() ? ZUVPLUGIN_CONNECTION_TERMINATED_ERR : ZUVPLUGIN_GENERIC_ERR;
    c.m_body = std::move(response.m_body);
    c.m_received = true;
    return ZUVPLUGIN_NOERR;
}

ZUVErr copyBodyString(Client &c, ZUVPlugInParams *params) {
    if (!c.m_received) return ZUVPLUGIN_FAILED_ERR;
    void *copy = nullptr;
    const ZUVErr err =
        ZUVPlugInEnginePrv_memAlloc(c.m_self, uint32_t(c.m_body.size() + 1), &copy, __FILE__, __LINE__);
    if (isError(err) || !copy) return isError(err) ? err : ZUVPLUGIN_MEMALLOC_ERR;
    std::memcpy(copy, c.m_body.data(), c.m_body.size());
    static_cast<char *>(copy)[c.m_body.size()] = 0;
    writeParam(params, 0, HTTPBodyParams{static_cast<char *>(copy)});
    return ZUVPLUGIN_NOERR;
}

ZUVPlugInParamDesc socketParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('s', 'o', 'c', 'k'), "m_socket", kZUVPlugInVarPointer, 8, 0, "socket instance"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc requestParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('m', 't', 'h', 'd'), "m_method", kZUVPlugInVarString, 8, 0, "method"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('v', 'e', 'r', 's'), "m_version", kZUVPlugInVarString, 8, 0, "version"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('u', 'r', 'l', ' '), "m_url", kZUVPlugInVarString, 8, 0, "request URL"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('b', 'o', 'd', 'y'), "m_body", kZUVPlugInVarString, 8, 0, "body"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc fieldParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('n', 'a', 'm', 'e'), "m_name", kZUVPlugInVarString, 8, 0, "field name"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('v', 'a', 'l', 'u'), "m_value", kZUVPlugInVarString, 8, 0, "field value"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc bodyParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('b', 'o', 'd', 'y'), "m_body", kZUVPlugInVarString, 8, 1, "body text"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc noParams[] = {
    ZUVPLUGIN_PARAMS_END,
};

ZUVErr initInstance(ZUVPlugInEntry *entry) {
    auto *l = localsOf<HTTPLocals>(entry);
    if (!l) return ZUVPLUGIN_FAILED_ERR;
    delete l->m_client;
    l->m_client = new (std::nothrow) Client;
    if (!l->m_client) return ZUVPLUGIN_MEMALLOC_ERR;
    l->m_client->m_self = entry;
    return ZUVPLUGIN_NOERR;
}

ZUVErr freeInstance(HTTPLocals *l) {
    if (l) {
        delete l->m_client;
        l->m_client = nullptr;
    }
    return ZUVPLUGIN_NOERR;
}

// A selector of the instance's client.
template <auto answer>
constexpr Handler onClient = withObject<&HTTPLocals::m_client, answer, ZUVPLUGIN_FAILED_ERR>;

const Route kRoutes[] = {
    {kZUVPlugInSelectorInitInstance, onEntry<initInstance>},
    {kZUVPlugInSelectorFreeInstance, onLocals<HTTPLocals, freeInstance>},
    {kHTTPSetSocket, onClient<setSocket>},
    {kHTTPCreateRequest, onClient<createRequest>},
    {kHTTPSetHeaderField, onClient<setHeaderField>},
    {kHTTPSend, onClient<send>},
    {kHTTPReceive, onClient<receive>},
    {kHTTPCopyBodyString, onClient<copyBodyString>},
};

} // namespace

extern "C" {

ZUVPlugInDescription ZUVPlugIn_identifier = {
    0x00010012,
    ZUV_FOURCC('N', 'E', 'T', ' '),
    ZUV_FOURCC('h', 't', 't', 'p'),
    0,
    1,
    sizeof(HTTPLocals),
    {},
    "HTTP",
    "HTTP/1.1 client over a socket instance",
    nullptr,
};

ZUVPlugInSelector ZUVPlugIn_selectors[] = {
    ZUVPLUGIN_STANDARD_SELECTORS,
    ZUVPLUGIN_ROW(kHTTPSetSocket, "setSocket", socketParams, HTTPSocketParams,
                  "the socket instance to talk through"),
    ZUVPLUGIN_ROW(kHTTPCreateRequest, "createRequest", requestParams, HTTPRequestParams, "start a request"),
    ZUVPLUGIN_ROW(kHTTPSetHeaderField, "setHeaderField", fieldParams, HTTPHeaderFieldParams,
                  "add a header field"),
    ZUVPLUGIN_SELECTOR_ROW(kHTTPSend, "send", noParams, ZUVPLUGIN_NO_PARAMS_SIZE, "send the request"),
    ZUVPLUGIN_SELECTOR_ROW(kHTTPReceive, "receive", noParams, ZUVPLUGIN_NO_PARAMS_SIZE, "read the answer"),
    ZUVPLUGIN_ROW(kHTTPCopyBodyString, "copyBodyString", bodyParams, HTTPBodyParams,
                  "the answer's body as text"),
    ZUVPLUGIN_SELECTORS_END,
};

ZUVErr ZUVPlugIn_dispatch(ZUVPlugInEntry *entry, uint32_t selector, ZUVPlugInParams *params) {
    return dispatch(kRoutes, entry, selector, params);
}

} // extern "C"
