// Retain and release of the platform handles that the library holds in CFSharedPtr.
#pragma once

#include "beam/CFSharedPtr.h"
#include "platform/base/ZUVDispatchQueue.h"
#include "platform/media/ZUVMediaClock.h"
#include "platform/media/ZUVPixelBuffer.h"
#include "platform/media/ZUVTimebase.h"
#include "platform/base/ZUVValueRef.h"

// Forwards to the two functions of one handle type. CFSharedPtr tests for null before calling
// either. The macro spells out the namespace, so it is used at global scope.
#define ZUVBEAM_CF_TRAITS(Ref, Retain, Release)                                                              \
    template <> struct zuv::cpp_utils::CFTraits<Ref> {                                                       \
        static void retain(Ref ref) { Retain(ref); }                                                         \
        static void release(Ref ref) { Release(ref); }                                                       \
    };

// CFTraits has no general definition, so holding a handle type without a line here fails to
// compile. The macro supplies the closing semicolon, and each line needs a distinct type.
ZUVBEAM_CF_TRAITS(ZUVValueRef, ZUVValueRetain, ZUVValueRelease)
ZUVBEAM_CF_TRAITS(ZUVClockRef, ZUVClockRetain, ZUVClockRelease)
ZUVBEAM_CF_TRAITS(ZUVTimebaseRef, ZUVTimebaseRetain, ZUVTimebaseRelease)
ZUVBEAM_CF_TRAITS(ZUVTimerSourceRef, ZUVTimerSourceRetain, ZUVTimerSourceRelease)
ZUVBEAM_CF_TRAITS(ZUVDispatchQueueRef, ZUVDispatchQueueRetain, ZUVDispatchQueueRelease)
ZUVBEAM_CF_TRAITS(ZUVPixelBufferRef, ZUVPixelBufferRetain, ZUVPixelBufferRelease)
