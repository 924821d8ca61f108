#include "core/cs/ZUVCSBonjour.h"

#include "platform/discovery/ZUVNetService.h"
#include "core/xpl/xplBase.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>

namespace {

// How long the browse callback waits for a found service's host and addresses.
constexpr double kResolveSeconds = 2.0;

using ServiceRef = std::shared_ptr<zuv::NetService>;

// The platform objects behind the records' opaque pointers.
ServiceRef &serviceOf(void *holder) { return *static_cast<ServiceRef *>(holder); }
void *holdService(const ServiceRef &service) { return new ServiceRef(service); }
void releaseService(void *&holder) {
    delete static_cast<ServiceRef *>(holder);
    holder = nullptr;
}
zuv::NetServiceBrowser *browserOf(ZUVCSBonjourBrowserData *b) { return static_cast<zuv::NetServiceBrowser *>(b->m_browser); }

void copyText(char (&out)[256], const std::string &text) {
    std::strncpy(out, text.c_str(), sizeof out - 1);
    out[sizeof out - 1] = '\0';
}

void replaceText(char *&field, const char *text) {
    xpl_free(field);
    field = text ? xpl_strdup(text) : nullptr;
}

void freeAddresses(ZUVCSBonjourServiceData *s) {
    while (xplLinkElem *e = s->m_addresses.m_next) {
        xplLinkElem_unlink(e);
        xpl_free(e);
    }
}

// Fills host and IPv4 addresses of a new record from a resolution; other
// families are skipped. A record's addresses never change afterwards.
void recordResolution(ZUVCSBonjourServiceData *s, const zuv::NetService &service) {
    copyText(s->m_serviceName, service.name());
    copyText(s->m_hostName, service.targetHost());
    for (const sockaddr_storage &a : service.addresses()) {
        if (a.ss_family != AF_INET) continue;
        auto *entry = static_cast<ZUVCSBonjourAddress *>(xpl_zeromalloc(sizeof(ZUVCSBonjourAddress)));
        if (!entry) break;
        const auto *in = reinterpret_cast<const sockaddr_in *>(&a);
        entry->m_address = in->sin_addr.s_addr;
        entry->m_port = ntohs(in->sin_port);
        xplLinkList_appendElem(&s->m_addresses, &entry->m_link);
    }
}

bool sameService(const zuv::NetService &a, const zuv::NetService &b) {
    return a.name() == b.name() && a.type() == b.type() && a.domain() == b.domain();
}

// Marks every record of a service that has gone (records of earlier searches
// too) and answers the newest of them, or null when none was live.
ZUVCSBonjourServiceData *markRemoved(ZUVCSBonjourBrowserData *b, const zuv::NetService &service) {
    ZUVCSBonjourServiceData *newest = nullptr;
    for (xplLinkElem *e = b->m_foundServices.m_prev; e; e = e->m_prev) {
        auto *s = reinterpret_cast<ZUVCSBonjourServiceData *>(e);
        if (s->m_removed || !s->m_service || !sameService(*serviceOf(s->m_service), service)) continue;
        s->m_removed = 1;
        if (!newest) newest = s;
    }
    return newest;
}

void disposeService(ZUVCSBonjourServiceData *s) {
    if (s->m_monitor) zuvCSBonjour_stopServiceMonitor(s);
    freeAddresses(s);
    xpl_free(s->m_lastMonitorData);
    if (s->m_service) releaseService(s->m_service);
    xplLinkElem_unlink(&s->m_link);
    xpl_free(s);
}

// A service was found or has gone; runs on the search thread. Every finding
// gets a record of its own, appended to the found list: a service that went
// and came back is a new record, and the records handed out before keep
// their texts and addresses until the browser is disposed.
void browsed(ZUVCSBonjourBrowserData *b, const ServiceRef &service, uint32_t flags) {
    zuvCSMutex_lock(&b->m_lock);
    if (b->m_stopping || b->m_serviceFound) {
        zuvCSMutex_unlock(&b->m_lock);
        return;
    }
    const bool first = b->m_mode == ZUVCS_BONJOUR_MODE_FIRST;
    if (flags & zuv::NetServiceBrowser::kRemoved) {
        ZUVCSBonjourServiceData *gone = first ? nullptr : markRemoved(b, *service);
        if (gone && b->m_callback) b->m_callback(b, gone, b->m_userData);
        zuvCSMutex_unlock(&b->m_lock);
        return;
    }
    if (first && service->name() != (b->m_name ? b->m_name : "")) {
        zuvCSMutex_unlock(&b->m_lock);
        return;
    }
    service->resolve(kResolveSeconds);
    auto *s = static_cast<ZUVCSBonjourServiceData *>(xpl_zeromalloc(sizeof(ZUVCSBonjourServiceData)));
    if (!s) {
        zuvCSMutex_unlock(&b->m_lock);
        return;
    }
    s->m_self = s;
    s->m_service = holdService(service);
    recordResolution(s, *service);
    xplLinkList_appendElem(&b->m_foundServices, &s->m_link);
    if (first) {
        b->m_serviceFound = 1;
        zuvCSSemaphore_signal(&b->m_foundSemaphore);
    } else if (b->m_callback) {
        b->m_callback(b, s, b->m_userData);
    }
    zuvCSMutex_unlock(&b->m_lock);
}

// The browser whose search runs on this thread, if any: its callback may stop
// it, but must not wait for the thread it runs on.
thread_local ZUVCSBonjourBrowserData *t_searching = nullptr;

void searchOnThread(void *context) {
    auto *b = static_cast<ZUVCSBonjourBrowserData *>(context);
    t_searching = b;
    struct Done {
        ~Done() { t_searching = nullptr; }
    } done;
    browserOf(b)->search(b->m_domain ? b->m_domain : "", b->m_type ? b->m_type : "",
                         [b](const ServiceRef &service, uint32_t flags) { browsed(b, service, flags); });
}

void publishOnThread(void *context) { serviceOf(static_cast<ZUVCSBonjourPublisher *>(context)->m_service)->registerService(); }

void monitorOnThread(void *context) {
    auto *s = static_cast<ZUVCSBonjourServiceData *>(context);
    static_cast<zuv::NetServiceMonitor *>(s->m_monitor)->start([s](uint16_t type, const std::vector<uint8_t> &data) {
        if (s->m_monitorStopping) return;
        auto *copy = static_cast<uint8_t *>(xpl_malloc(data.size() ? data.size() : 1));
        if (!copy) return;
        if (!data.empty()) std::memcpy(copy, data.data(), data.size());
        xpl_free(s->m_lastMonitorData);
        s->m_lastMonitorData = copy;
        s->m_lastMonitorDataLength = uint32_t(data.size());
        s->m_lastMonitorType = type;
        s->m_lastMonitorError = 0;
        if (s->m_monitorCallback) s->m_monitorCallback(s, s->m_monitorUserData);
    });
}

bool onSearchThread(ZUVCSBonjourBrowserData *b) { return t_searching == b; }

// Waits for the search thread of a stopped search to end and gives the
// browser a fresh platform browser (a stopped one stays stopped). Not from
// the search thread itself.
void endSearch(ZUVCSBonjourBrowserData *b) {
    if (!b->m_searchThread.m_thread) return;
    zuvCSSemaphoreThread_free(&b->m_searchThread);
    delete browserOf(b);
    b->m_browser = new (std::nothrow) zuv::NetServiceBrowser;
}

// Begins a search on the browser's thread in the given mode.
ZUVErr startSearch(ZUVCSBonjourBrowserData *b, const char *domain, const char *type, uint32_t mode,
                   ZUVCSBonjourBrowserCallback callback = nullptr, void *userData = nullptr) {
    // The search's own callback cannot start the next one: its thread is still in use.
    if (onSearchThread(b)) return ZUVPLUGIN_GENERIC_ERR;
    if (b->m_searchThread.m_thread) {
        zuvCSMutex_lock(&b->m_lock);
        const bool stopped = b->m_stopping;
        zuvCSMutex_unlock(&b->m_lock);
        if (!stopped) return ZUVPLUGIN_GENERIC_ERR; // a search is running: stop it first
        endSearch(b); // stopped from its own callback: its thread may still be ending
    }
    if (!b->m_browser) return ZUVPLUGIN_GENERIC_ERR;
    replaceText(b->m_domain, domain);
    replaceText(b->m_type, type);
    if (!b->m_domain || !b->m_type) return ZUVPLUGIN_MEMALLOC_ERR;
    b->m_mode = mode;
    b->m_callback = callback;
    b->m_userData = userData;
    b->m_stopping = 0;
    b->m_serviceFound = 0;
    if (zuvCSSemaphoreThread_init(&b->m_searchThread, b, searchOnThread, nullptr, nullptr) != ZUVPLUGIN_NOERR)
        return ZUVPLUGIN_GENERIC_ERR;
    return ZUVPLUGIN_NOERR;
}

// The given service, or the browser's first found one (read under the lock:
// the search thread may be appending).
ZUVCSBonjourServiceData *serviceOrFirst(ZUVCSBonjourBrowserData *b, ZUVCSBonjourServiceData *s) {
    if (s || !b) return s;
    zuvCSMutex_lock(&b->m_lock);
    s = reinterpret_cast<ZUVCSBonjourServiceData *>(b->m_foundServices.m_next);
    zuvCSMutex_unlock(&b->m_lock);
    return s;
}

} // namespace

// ---- publishing ----------------------------------------------------------------

ZUVErr zuvCSBonjour_startPublishingService(ZUVCSBonjourPublisher *publisher, const char *domain, const char *type,
                                           const char *name, int32_t port) {
    if (!publisher || !domain || !type || !name) return ZUVPLUGIN_PARAM_ERR;
    std::memset(publisher, 0, sizeof *publisher);
    if (port < 0 || port > 0xFFFF) return ZUVPLUGIN_GENERIC_ERR;
    publisher->m_service = holdService(zuv::NetService::create(domain, type, name, port));
    ZUVErr err = zuvCSSemaphoreThread_init(&publisher->m_thread, publisher, publishOnThread, nullptr, nullptr);
    if (err != ZUVPLUGIN_NOERR) releaseService(publisher->m_service);
    return err;
}

ZUVErr zuvCSBonjour_endPublishingService(ZUVCSBonjourPublisher *publisher) {
    if (!publisher) return ZUVPLUGIN_PARAM_ERR;
    if (!publisher->m_service) return ZUVPLUGIN_NOERR;
    serviceOf(publisher->m_service)->cancel();
    // The registration thread ends before the service it uses is released.
    zuvCSSemaphoreThread_free(&publisher->m_thread);
    releaseService(publisher->m_service);
    return ZUVPLUGIN_NOERR;
}

// ---- browsing ------------------------------------------------------------------

ZUVErr zuvCSBonjour_initBrowserData(ZUVCSBonjourBrowserData *browser) {
    if (!browser) return ZUVPLUGIN_PARAM_ERR;
    std::memset(browser, 0, sizeof *browser);
    ZUVErr err = zuvCSMutex_init(&browser->m_lock, ZUVCS_MUTEX_RECURSIVE);
    if (err != ZUVPLUGIN_NOERR) return err;
    browser->m_browser = new (std::nothrow) zuv::NetServiceBrowser;
    return browser->m_browser ? ZUVPLUGIN_NOERR : ZUVPLUGIN_GENERIC_ERR;
}

ZUVErr zuvCSBonjour_findServices(ZUVCSBonjourBrowserData *browser, const char *domain, const char *type,
                                 ZUVCSBonjourBrowserCallback callback, void *userData) {
    if (!browser || !browser->m_browser) return ZUVPLUGIN_PARAM_ERR;
    return startSearch(browser, domain, type, ZUVCS_BONJOUR_MODE_SERVICES, callback, userData);
}

ZUVErr zuvCSBonjour_findFirstService(ZUVCSBonjourBrowserData *browser, const char *domain, const char *type,
                                     const char *name, int32_t timeout) {
    if (!browser || !browser->m_browser) return ZUVPLUGIN_PARAM_ERR;
    if (!domain || !type || !name) return ZUVPLUGIN_MEMALLOC_ERR;
    replaceText(browser->m_name, name);
    if (!browser->m_name) return ZUVPLUGIN_MEMALLOC_ERR;
    if (zuvCSSemaphore_init(&browser->m_foundSemaphore, nullptr) != ZUVPLUGIN_NOERR) return ZUVPLUGIN_GENERIC_ERR;
    ZUVErr err = startSearch(browser, domain, type, ZUVCS_BONJOUR_MODE_FIRST);
    bool found = false;
    if (err == ZUVPLUGIN_NOERR) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
        while (!(found = zuvCSSemaphore_testWait(&browser->m_foundSemaphore) == ZUVPLUGIN_NOERR) &&
               std::chrono::steady_clock::now() < until)
            usleep(10);
    }
    zuvCSBonjour_stopServiceBrowser(browser);
    replaceText(browser->m_name, nullptr);
    zuvCSSemaphore_free(&browser->m_foundSemaphore);
    if (err != ZUVPLUGIN_NOERR) return err;
    return found ? ZUVPLUGIN_NOERR : ZUVPLUGIN_TIMEOUT_ERR;
}

ZUVErr zuvCSBonjour_stopServiceBrowser(ZUVCSBonjourBrowserData *browser) {
    if (!browser || !browser->m_browser) return ZUVPLUGIN_PARAM_ERR;
    const bool fromCallback = onSearchThread(browser);
    zuvCSMutex_lock(&browser->m_lock);
    if (fromCallback) {
        // Stopped from the browse callback: the search returns once the
        // callback has, and its thread and platform browser are in use until
        // then. The thread is only told to leave its loop (under the lock, so
        // that another thread that sees the stop sees this too); the next
        // search, stop or dispose waits for it to end. Once stopped, the
        // callback leaves the thread's record alone.
        if (!browser->m_stopping) {
            browser->m_stopping = 1;
            browserOf(browser)->stop();
            zuvCSSemaphoreThread_cancel(&browser->m_searchThread);
        }
        zuvCSMutex_unlock(&browser->m_lock);
    } else {
        browser->m_stopping = 1;
        browserOf(browser)->stop();
        zuvCSMutex_unlock(&browser->m_lock);
        endSearch(browser);
    }
    replaceText(browser->m_domain, nullptr);
    replaceText(browser->m_type, nullptr);
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSBonjour_diposeBrowserData(ZUVCSBonjourBrowserData *browser) {
    if (!browser) return ZUVPLUGIN_PARAM_ERR;
    if (browser->m_searchThread.m_thread && browser->m_browser) zuvCSBonjour_stopServiceBrowser(browser);
    delete browserOf(browser);
    browser->m_browser = nullptr;
    while (xplLinkElem *e = browser->m_foundServices.m_next) disposeService(reinterpret_cast<ZUVCSBonjourServiceData *>(e));
    replaceText(browser->m_domain, nullptr);
    replaceText(browser->m_type, nullptr);
    replaceText(browser->m_name, nullptr);
    zuvCSMutex_free(&browser->m_lock);
    return ZUVPLUGIN_NOERR;
}

// ---- service queries -------------------------------------------------------------

ZUVErr zuvCSBonjour_getAddressesList(ZUVCSBonjourBrowserData *browser, ZUVCSBonjourServiceData *service,
                                     ZUVCSBonjourAddress **outFirst) {
    ZUVCSBonjourServiceData *s = serviceOrFirst(browser, service);
    if (!s || !outFirst) return ZUVPLUGIN_PARAM_ERR;
    *outFirst = reinterpret_cast<ZUVCSBonjourAddress *>(s->m_addresses.m_next);
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSBonjour_getHostname(ZUVCSBonjourBrowserData *browser, ZUVCSBonjourServiceData *service,
                                const char **outHostname) {
    ZUVCSBonjourServiceData *s = serviceOrFirst(browser, service);
    if (!s || !outHostname) return ZUVPLUGIN_PARAM_ERR;
    *outHostname = s->m_hostName;
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSBonjour_getServiceName(ZUVCSBonjourBrowserData *browser, ZUVCSBonjourServiceData *service,
                                   const char **outName) {
    ZUVCSBonjourServiceData *s = serviceOrFirst(browser, service);
    if (!s || !outName) return ZUVPLUGIN_PARAM_ERR;
    *outName = s->m_serviceName;
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSBonjour_getFirstPort(ZUVCSBonjourBrowserData *browser, ZUVCSBonjourServiceData *service,
                                 uint16_t *outPort) {
    ZUVCSBonjourAddress *first = nullptr;
    if (!outPort) return ZUVPLUGIN_PARAM_ERR;
    ZUVErr err = zuvCSBonjour_getAddressesList(browser, service, &first);
    *outPort = first ? first->m_port : 0;
    return err;
}

// ---- TXT-record monitoring -------------------------------------------------------

ZUVErr zuvCSBonjour_startServiceMonitor(ZUVCSBonjourServiceData *service, ZUVCSBonjourMonitorCallback callback,
                                        void *userData) {
    if (!service || !service->m_service || service->m_monitor) return ZUVPLUGIN_PARAM_ERR;
    service->m_monitorCallback = callback;
    service->m_monitorUserData = userData;
    service->m_monitorStopping = 0;
    service->m_monitor = new (std::nothrow) zuv::NetServiceMonitor(serviceOf(service->m_service));
    if (!service->m_monitor) return ZUVPLUGIN_MEMALLOC_ERR;
    ZUVErr err = zuvCSSemaphoreThread_init(&service->m_monitorThread, service, monitorOnThread, nullptr, nullptr);
    if (err != ZUVPLUGIN_NOERR) {
        delete static_cast<zuv::NetServiceMonitor *>(service->m_monitor);
        service->m_monitor = nullptr;
    }
    return err;
}

ZUVErr zuvCSBonjour_stopServiceMonitor(ZUVCSBonjourServiceData *service) {
    if (!service) return ZUVPLUGIN_PARAM_ERR;
    if (!service->m_monitor) return ZUVPLUGIN_NOERR;
    service->m_monitorStopping = 1;
    auto *monitor = static_cast<zuv::NetServiceMonitor *>(service->m_monitor);
    monitor->stop();
    zuvCSSemaphoreThread_free(&service->m_monitorThread);
    delete monitor;
    service->m_monitor = nullptr;
    return ZUVPLUGIN_NOERR;
}
