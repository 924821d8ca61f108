// The test plug-in's 'srvc' selector, {op: int32, text: C string, address: pointer, value: int32}.
#pragma once

#include "core/plugin/ZUVPlugInEngine.h"

enum {
    kTestServicesLeak = 1,       // allocates 10 and 20 bytes; address: the first block
    kTestServicesFree = 2,       // frees address
    kTestServicesPublish = 3,    // makes "level" and "title"; address: "level"
    kTestServicesReadLevel = 4,  // value: "level" read through the engine
    kTestServicesReadFile = 5,   // reads the file at text; address: the block, value: its length
};
#define kTestServicesSelector ZUV_FOURCC('s', 'r', 'v', 'c')
#define kTestServicesParamsSize 24u

extern ZUVPlugInParamDesc testServicesParams[];
ZUVErr testServices(ZUVPlugInEntry *entry, ZUVPlugInParams *params);
