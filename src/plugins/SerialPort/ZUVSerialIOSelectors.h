// The rows of the three I/O selectors a router on a serial line calls
// ("writ", "read", "flus"), for the selector tables of the plug-ins that
// answer them: "Serial Port" on a terminal device, "TCPSocket" on a serial
// device server or a router's own network port.
#pragma once

#include "core/plugin/interfaces/SerialPort.h"
#include "core/plugin/side/ZUVPlugInDispatch.h"
#include "core/plugin/side/ZUVPlugInSide.h"

inline ZUVPlugInParamDesc kSerialWriteParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('d', 'a', 't', 'a'), "m_data", kZUVPlugInVarPointer, 8, 0, "bytes to write"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('c', 'n', 't', ' '), "m_count", kZUVPlugInVarInt32, 4, 0, "byte count"),
    ZUVPLUGIN_PARAMS_END,
};
inline ZUVPlugInParamDesc kSerialReadParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('b', 'u', 'f', 'f'), "m_buffer", kZUVPlugInVarPointer, 8, 0, "buffer"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('s', 'i', 'z', 'e'), "m_size", kZUVPlugInVarInt32, 4, 0, "buffer size"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('c', 'n', 't', ' '), "m_count", kZUVPlugInVarInt32, 4, 1, "bytes read"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('w', 'a', 'i', 't'), "m_wait_ms", kZUVPlugInVarInt32, 4, 0,
                    "longest wait for the first byte in ms, 0 for the usual"),
    ZUVPLUGIN_PARAMS_END,
};
inline ZUVPlugInParamDesc kSerialFlushParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('m', 'o', 'd', 'e'), "m_mode", kZUVPlugInVarInt32, 4, 0,
                    "1 input, 2 output, 3 both"),
    ZUVPLUGIN_PARAMS_END,
};

// The three rows under the names the plug-in gives them (a plug-in's selector
// names are unique in its table).
#define ZUV_SERIAL_IO_ROWS(writeName, readName, flushName)                                                   \
    ZUVPLUGIN_ROW(kSerialPortWrite, writeName, kSerialWriteParams, SerialWriteParams, "write bytes"),        \
        ZUVPLUGIN_ROW(kSerialPortRead, readName, kSerialReadParams, SerialReadParams, "read what arrived"),  \
        ZUVPLUGIN_ROW(kSerialPortFlush, flushName, kSerialFlushParams, SerialFlushParams,                    \
                      "discard pending data")
