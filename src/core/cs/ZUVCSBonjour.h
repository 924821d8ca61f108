// DNS-SD (Bonjour) publishing, browsing and TXT-record monitoring.
//
// Every long-running operation (registration, search, monitor) runs in
// blocking form on a semaphore thread of its own and is ended from another
// thread by the matching end or stop call. Service types, domains and names
// always come from the caller. Texts are UTF-8.
#pragma once

#include "core/cs/ZUVCSMutex.h"
#include "core/cs/ZUVCSPThread.h"
#include "core/cs/ZUVCSSemaphore.h"
#include "core/xpl/xplContainer.h"

ZUV_EXTERN_C_BEGIN

// Search modes (four-character codes).
enum : uint32_t {
    ZUVCS_BONJOUR_MODE_SERVICES = 0x7370696E, // 'spin': report every service found
    ZUVCS_BONJOUR_MODE_FIRST = 0x66727374,    // 'frst': find the first service of a name
};

typedef struct ZUVCSBonjourPublisher {
    void *m_service; // the platform service being published
    ZUVCSSemaphoreThread m_thread;
} ZUVCSBonjourPublisher;

typedef struct ZUVCSBonjourAddress {
    xplLinkElem m_link;
    uint32_t m_address; // IPv4, network byte order
    uint16_t m_port;    // host byte order
} ZUVCSBonjourAddress;

typedef struct ZUVCSBonjourServiceData ZUVCSBonjourServiceData;
typedef struct ZUVCSBonjourBrowserData ZUVCSBonjourBrowserData;

typedef void (*ZUVCSBonjourMonitorCallback)(ZUVCSBonjourServiceData *service, void *userData);
typedef void (*ZUVCSBonjourBrowserCallback)(ZUVCSBonjourBrowserData *browser, ZUVCSBonjourServiceData *service,
                                            void *userData);

struct ZUVCSBonjourServiceData {
    xplLinkElem m_link;          // membership in the browser's found list
    xplLinkList m_addresses;     // ZUVCSBonjourAddress entries, IPv4 only, in discovery order
    void *m_service;             // the platform service
    char m_hostName[256];        // resolved target host
    char m_serviceName[256];
    int32_t m_monitorStopping;   // 1 once the TXT monitor is being stopped
    ZUVCSSemaphoreThread m_monitorThread;
    void *m_monitor;             // the platform TXT monitor
    ZUVCSBonjourServiceData *m_self;
    int32_t m_lastMonitorType;   // record type of the last monitor event (16: TXT)
    uint8_t *m_lastMonitorData;  // record data of the last monitor event
    uint32_t m_lastMonitorDataLength;
    int32_t m_lastMonitorError;  // discovery error of the last monitor event, 0 for none
    ZUVCSBonjourMonitorCallback m_monitorCallback;
    void *m_monitorUserData;
    int32_t m_removed;           // 1 once the service has gone (reported to the browser's callback);
                                 // when it comes back it gets a new record
};

struct ZUVCSBonjourBrowserData {
    ZUVCSSemaphore m_foundSemaphore; // signalled when the wanted service is found (find-first)
    int32_t m_stopping;              // 1 once a stop began; events are then ignored
    ZUVCSMutex m_lock;               // recursive; held by the browse callback and by stop
    ZUVCSSemaphoreThread m_searchThread;
    void *m_browser;                 // the platform browser
    char *m_domain;
    char *m_type;
    char *m_name;                    // find-first: the wanted service name
    xplLinkList m_foundServices;     // ZUVCSBonjourServiceData in order of discovery, one per finding;
                                     // records and their addresses live until dispose
    uint32_t m_mode;                 // ZUVCS_BONJOUR_MODE_*
    ZUVCSBonjourBrowserCallback m_callback;
    void *m_userData;
    int32_t m_serviceFound;          // this browser's find-first search has found its service
};

// ---- publishing ----------------------------------------------------------------
ZUV_EXPORT ZUVErr zuvCSBonjour_startPublishingService(ZUVCSBonjourPublisher *publisher, const char *domain,
                                                      const char *type, const char *name, int32_t port);
ZUV_EXPORT ZUVErr zuvCSBonjour_endPublishingService(ZUVCSBonjourPublisher *publisher);

// ---- browsing ------------------------------------------------------------------
ZUV_EXPORT ZUVErr zuvCSBonjour_initBrowserData(ZUVCSBonjourBrowserData *browser);
ZUV_EXPORT ZUVErr zuvCSBonjour_findServices(ZUVCSBonjourBrowserData *browser, const char *domain, const char *type,
                                            ZUVCSBonjourBrowserCallback callback, void *userData);
// timeout in milliseconds.
ZUV_EXPORT ZUVErr zuvCSBonjour_findFirstService(ZUVCSBonjourBrowserData *browser, const char *domain,
                                                const char *type, const char *name, int32_t timeout);
// May be called from the browse callback: the search then ends once the
// callback has returned, and the next search, stop or dispose waits for it.
ZUV_EXPORT ZUVErr zuvCSBonjour_stopServiceBrowser(ZUVCSBonjourBrowserData *browser);
// Frees every found record and its addresses; never from the browse callback.
ZUV_EXPORT ZUVErr zuvCSBonjour_diposeBrowserData(ZUVCSBonjourBrowserData *browser);

// ---- service queries (a null service means the browser's first found service) ----
ZUV_EXPORT ZUVErr zuvCSBonjour_getAddressesList(ZUVCSBonjourBrowserData *browser, ZUVCSBonjourServiceData *service,
                                                ZUVCSBonjourAddress **outFirst);
ZUV_EXPORT ZUVErr zuvCSBonjour_getHostname(ZUVCSBonjourBrowserData *browser, ZUVCSBonjourServiceData *service,
                                           const char **outHostname);
ZUV_EXPORT ZUVErr zuvCSBonjour_getServiceName(ZUVCSBonjourBrowserData *browser, ZUVCSBonjourServiceData *service,
                                              const char **outName);
ZUV_EXPORT ZUVErr zuvCSBonjour_getFirstPort(ZUVCSBonjourBrowserData *browser, ZUVCSBonjourServiceData *service,
                                            uint16_t *outPort);

// ---- TXT-record monitoring ---------------------------------------------------------
ZUV_EXPORT ZUVErr zuvCSBonjour_startServiceMonitor(ZUVCSBonjourServiceData *service,
                                                   ZUVCSBonjourMonitorCallback callback, void *userData);
ZUV_EXPORT ZUVErr zuvCSBonjour_stopServiceMonitor(ZUVCSBonjourServiceData *service);

ZUV_EXTERN_C_END
