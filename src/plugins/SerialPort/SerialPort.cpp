// The "Serial Port" bundle: one terminal device per instance, opened raw
// (no echo, no line editing, no flow control) through ZUVSerialPort.
//
// "read" waits a short while for the first byte (or the caller's wait), then
// keeps reading while more follows within a small gap, so a reply that the
// line delivers in pieces arrives whole; with nothing on the line it answers
// 0 bytes, and a line that failed (hung up, device gone) is a read error.
#include "plugins/SerialPort/ZUVSerialIOSelectors.h"

#include "platform/devices/ZUVSerialPort.h"

using namespace zuv::plugin;
using zuv::ZUVSerialPort;

namespace {

struct SerialPortLocals {
    ZUVSerialPort *m_port; // owned; null while closed
};

// Safe to repeat: deleting null does nothing, and the reset pointer makes later writes, reads and
// flushes answer that the device is not ready.
void closePort(SerialPortLocals *l) {
    delete l->m_port;
    l->m_port = nullptr;
}

// Opens and configures the port; an instance already open closes its port first.
ZUVErr openPort(SerialPortLocals *l, ZUVPlugInParams *params) {
    const auto p = readParam<SerialPortOpenParams>(params, 0);
    // The old port is closed before the new parameters are checked, so a refused open also leaves
    // the instance closed.
    closePort(l);
    if (!p.m_device_path || !*p.m_device_path) return ZUVPLUGIN_PARAM_ERR;
    ZUVSerialPort::Access access;
    switch (p.m_access) {
    case kSerialAccessRead: access = ZUVSerialPort::Access::Read; break;
    case kSerialAccessWrite: access = ZUVSerialPort::Access::Write; break;
    case kSerialAccessReadWrite: access = ZUVSerialPort::Access::ReadWrite; break;
    default: return ZUVPLUGIN_PARAM_ERR;
    }
    // The two parity fields arrive as integers; any value other than 0 counts as true.
    const zuv::SerialPortSettings settings{p.m_baud, p.m_data_bits, p.m_stop_bits, p.m_parity_enabled != 0,
                                           p.m_parity_odd != 0};
    ZUVSerialPort::OpenResult result;
    // Ownership passes from the returned smart pointer to m_port, so closePort must delete it. A
    // failed open leaves null there, the closed state.
    l->m_port = ZUVSerialPort::open(p.m_device_path, settings, access, &result).release();
    // Settings that the port class rejects are the caller's mistake and answer a parameter error;
    // any other failure to open is reported as a device error.
    if (result == ZUVSerialPort::OpenResult::BadSettings) return ZUVPLUGIN_PARAM_ERR;
    return l->m_port ? ZUVPLUGIN_NOERR : ZUVPLUGIN_DEVICE_OPEN_ERR;
}

ZUVErr writeAll(SerialPortLocals *l, ZUVPlugInParams *params) {
    if (!l->m_port) return ZUVPLUGIN_DEVICE_NOT_READY_ERR;
    const auto p = readParam<SerialWriteParams>(params, 0);
    // Null data is accepted when the count is 0, so an empty write needs no buffer.
    if (!p.m_data && p.m_count) return ZUVPLUGIN_PARAM_ERR;
    return l->m_port->writeAll(p.m_data, p.m_count) ? ZUVPLUGIN_NOERR : ZUVPLUGIN_WRITE_ERR;
}

// Waits for a first byte and then collects what follows closely. Silence on the line is a success
// with a count of 0, so callers must look at m_count and not only at the status.
ZUVErr readSome(SerialPortLocals *l, ZUVPlugInParams *params) {
    auto p = readParam<SerialReadParams>(params, 0);
    // The count is cleared in the caller's block before any check, so each error return below
    // leaves 0 there and not a stale number. The whole record is written back, its other fields as
    // they were read.
    p.m_count = 0;
    writeParam(params, 0, p);
    if (!l->m_port) return ZUVPLUGIN_DEVICE_NOT_READY_ERR;
    if (!p.m_buffer && p.m_size) return ZUVPLUGIN_PARAM_ERR;
    // The first wait comes from the caller's m_wait_ms, where 0 selects the usual one; the gap
    // between later bytes is fixed. A negative result means the line failed, while 0 means nothing
    // arrived.
    const long n = l->m_port->read(p.m_buffer, p.m_size, serialFirstByteWait(p.m_wait_ms), kSerialNextByteGapMs);
    if (n < 0) return ZUVPLUGIN_DEVICE_FAILED_ERR;
    p.m_count = uint32_t(n);
    writeParam(params, 0, p);
    return ZUVPLUGIN_NOERR;
}

ZUVErr flushPort(SerialPortLocals *l, ZUVPlugInParams *params) {
    if (!l->m_port) return ZUVPLUGIN_DEVICE_NOT_READY_ERR;
    ZUVSerialPort::Queue queue;
    // A mode outside the three known ones is refused before the port is touched, so no queue is
    // discarded by mistake.
    switch (readParam<SerialFlushParams>(params, 0).m_mode) {
    case kSerialFlushInput: queue = ZUVSerialPort::Queue::Input; break;
    case kSerialFlushOutput: queue = ZUVSerialPort::Queue::Output; break;
    case kSerialFlushBoth: queue = ZUVSerialPort::Queue::Both; break;
    default: return ZUVPLUGIN_PARAM_ERR;
    }
    return l->m_port->flush(queue) ? ZUVPLUGIN_NOERR : ZUVPLUGIN_DEVICE_FAILED_ERR;
}

// One pointer of 8 bytes and six integers of 4 make 32 bytes. Sizes and fields have to stay in
// step with SerialPortOpenParams, which openPort reads.
ZUVPlugInParamDesc openParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('p', 'a', 't', 'h'), "m_device_path", kZUVPlugInVarString, 8, 0,
                    "device path"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('a', 'c', 'c', 's'), "m_access", kZUVPlugInVarInt32, 4, 0,
                    "access: 0 read, 1 write, 2 read and write"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('b', 'a', 'u', 'd'), "m_baud", kZUVPlugInVarInt32, 4, 0, "baud rate"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('d', 'b', 'i', 't'), "m_data_bits", kZUVPlugInVarInt32, 4, 0, "data bits"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('s', 'b', 'i', 't'), "m_stop_bits", kZUVPlugInVarInt32, 4, 0, "stop bits"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('p', 'a', 'r', 'e'), "m_parity_enabled", kZUVPlugInVarInt32, 4, 0,
                    "parity on"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('p', 'o', 'd', 'd'), "m_parity_odd", kZUVPlugInVarInt32, 4, 0, "odd parity"),
    ZUVPLUGIN_PARAMS_END,
};

// The pointer must be null before the first open, because openPort starts by deleting whatever it
// holds.
ZUVErr initInstance(SerialPortLocals *l) {
    if (l) l->m_port = nullptr;
    return ZUVPLUGIN_NOERR;
}

// Closes a port that is still open, so a host may free the instance without closing first. Missing
// locals count as success here and in initInstance.
ZUVErr freeInstance(SerialPortLocals *l) {
    if (l) closePort(l);
    return ZUVPLUGIN_NOERR;
}

// Init and free handle null locals themselves; the other four functions use them without a check
// and so need the withLocals wrapper.
const Route kRoutes[] = {
    {kZUVPlugInSelectorInitInstance, onLocals<SerialPortLocals, initInstance>},
    {kZUVPlugInSelectorFreeInstance, onLocals<SerialPortLocals, freeInstance>},
    {kSerialPortOpen, withLocals<SerialPortLocals, openPort, ZUVPLUGIN_FAILED_ERR>},
    {kSerialPortWrite, withLocals<SerialPortLocals, writeAll, ZUVPLUGIN_FAILED_ERR>},
    {kSerialPortRead, withLocals<SerialPortLocals, readSome, ZUVPLUGIN_FAILED_ERR>},
    {kSerialPortFlush, withLocals<SerialPortLocals, flushPort, ZUVPLUGIN_FAILED_ERR>},
};

} // namespace

extern "C" {

ZUVPlugInDescription ZUVPlugIn_identifier = {
    0x00010012,
    ZUV_FOURCC('D', 'E', 'V', 'I'),
    ZUV_FOURCC('S', 'E', 'R', 'I'),
    0,
    0,
    sizeof(SerialPortLocals),
    {0x3C, 0x5E, 0x2B, 0x71, 0x94, 0x0D, 0x4E, 0x6A, 0xB1, 0x27, 0x58, 0xC3, 0x0E, 0x9F, 0x41, 0xD2},
    "Serial Port",
    "serial port i/o through termios",
    nullptr,
};

// ZUV_SERIAL_IO_ROWS expands to three rows, for write, read and flush, whose parameter tables are
// shared with other plug-ins. A change to those tables reaches them as well.
ZUVPlugInSelector ZUVPlugIn_selectors[] = {
    ZUVPLUGIN_STANDARD_SELECTORS,
    ZUVPLUGIN_ROW(kSerialPortOpen, "open", openParams, SerialPortOpenParams, "open and configure the port"),
    ZUV_SERIAL_IO_ROWS("write", "read", "flush"),
    ZUVPLUGIN_SELECTORS_END,
};

ZUVErr ZUVPlugIn_dispatch(ZUVPlugInEntry *entry, uint32_t selector, ZUVPlugInParams *params) {
    return dispatch(kRoutes, entry, selector, params);
}

} // extern "C"
