// What hosts of the "Blackmagic ATEM" plug-in pass and receive: a production
// switcher's program and preview inputs, transitions, keys and media players,
// and the event record of the changes it reports.
#pragma once

#include "core/plugin/ZUVPlugIn.h"

#include <cstdint>

enum : uint32_t {
    kSwitcherSetCallback = ZUV_FOURCC('s', 'c', 'b', 'a'),
    kSwitcherSetObserver = ZUV_FOURCC('s', 'o', 'b', 's'),
    kSwitcherConnectTo = ZUV_FOURCC('c', 'o', 'n', 'n'),
    kSwitcherGetName = ZUV_FOURCC('n', 'a', 'm', 'e'),
    kSwitcherSetInt = ZUV_FOURCC('s', 'e', 't', 'I'),
    kSwitcherGetInt = ZUV_FOURCC('g', 'e', 't', 'I'),
    kSwitcherSetFloat = ZUV_FOURCC('s', 'e', 't', 'F'),
    kSwitcherGetFloat = ZUV_FOURCC('g', 'e', 't', 'F'),
    kSwitcherSetFlag = ZUV_FOURCC('s', 'e', 't', 'B'),
    kSwitcherGetFlag = ZUV_FOURCC('g', 'e', 't', 'B'),
    kSwitcherSetProgramInput = ZUV_FOURCC('s', 'p', 'g', 'i'),
    kSwitcherGetProgramInput = ZUV_FOURCC('g', 'p', 'g', 'i'),
    kSwitcherSetPreviewInput = ZUV_FOURCC('s', 'p', 'v', 'i'),
    kSwitcherGetPreviewInput = ZUV_FOURCC('g', 'p', 'v', 'i'),
    kSwitcherGetInTransition = ZUV_FOURCC('g', 'i', 't', 'r'),
    kSwitcherGetTransitionPosition = ZUV_FOURCC('g', 't', 'r', 'p'),
    kSwitcherGetTransitionFramesRemaining = ZUV_FOURCC('g', 't', 'r', 'f'),
    kSwitcherPerformAutoTransition = ZUV_FOURCC('p', 'a', 't', 'r'),
    kSwitcherPerformCut = ZUV_FOURCC('p', 's', 'm', 'c'),
    kSwitcherPerformFadeToBlack = ZUV_FOURCC('p', 's', 'm', 'f'),
    kSwitcherPerformTransition = ZUV_FOURCC('p', 't', 'r', 'a'),
    kSwitcherSetDownstreamKeyOnAir = ZUV_FOURCC('s', 'd', 'k', 'o'),
    kSwitcherSetKeyOnAir = ZUV_FOURCC('s', 'k', 'o', 'a'),
    kSwitcherSetMediaPlayerPlaying = ZUV_FOURCC('s', 'm', 'p', 'p'),
    kSwitcherSetMediaPlayerLoop = ZUV_FOURCC('s', 'm', 'p', 'l'),
    kSwitcherSetMediaPlayerAtBeginning = ZUV_FOURCC('s', 'm', 'p', 'a'),
    kSwitcherSetMediaPlayerClipFrame = ZUV_FOURCC('s', 'm', 'p', 'c'),
    kSwitcherSetMediaPlayerSourceTypeStill = ZUV_FOURCC('s', 'm', 't', 's'),
    kSwitcherSetMediaPlayerSourceTypeClip = ZUV_FOURCC('s', 'm', 't', 'c'),
    kSwitcherGetInputID = ZUV_FOURCC('i', 'n', 'p', 't'),
    // Sent to the observer instance.
    kSwitcherObserveATEM = ZUV_FOURCC('a', 't', 'o', 'b'),
};

// Events of the event record.
enum : int32_t {
    kSwitcherEventInputPropertyChanged = 3,
    kSwitcherEventMixEffectBlockPropertyChanged = 4,
};

struct SwitcherEventRecord {
    int32_t m_event;
    int32_t m_switcher_property; // never set
    int32_t m_input_id;          // 0-based index of the input in the switcher's list
    int32_t m_input_property;
    int32_t m_mixeffectblock_property;
};
static_assert(sizeof(SwitcherEventRecord) == 20);

// The host's callback, called on a thread of the switcher kit's: a negative
// status is reported through the engine. The callback and the observer's
// 'atob' run while the instance holds its report lock, so they must not set
// the callback or observer of that instance ('scba', 'sobs') nor free it.
typedef ZUVErr (*SwitcherPlugInCallback)(ZUVPlugInEntry *instance, SwitcherEventRecord *event, void *userData);

#pragma pack(push, 1)
struct SwitcherSetCallbackParams {
    SwitcherPlugInCallback m_callback;
    void *m_user_data;
};
struct SwitcherSetObserverParams {
    ZUVPlugInEntry *m_observer;
};
struct SwitcherConnectToParams {
    const char *m_address; // UTF-8
};
struct SwitcherGetNameParams {
    const char *m_name; // out: Mac Roman, in the instance's managed memory
};
struct SwitcherIntParams {
    int32_t m_property;
    int64_t m_value;
};
struct SwitcherFloatParams {
    int32_t m_property;
    double m_value;
};
struct SwitcherFlagParams {
    int32_t m_property;
    int32_t m_flag;
};
struct SwitcherInputParams {
    int64_t m_value;
};
struct SwitcherInTransitionParams {
    int32_t m_flag;
};
struct SwitcherTransitionPositionParams {
    double m_value;
};
struct SwitcherTransitionFramesParams {
    int64_t m_value;
};
struct SwitcherPerformTransitionParams {
    int32_t m_frames;
    int32_t m_fps;
    double m_sampling; // positions per frame; 0 or less: 2
};
struct SwitcherOnAirParams {
    int32_t m_id; // 1-based key or media player number
    int32_t m_set;
};
struct SwitcherMediaPlayerParams {
    int32_t m_id;
};
struct SwitcherClipFrameParams {
    int32_t m_id;
    int32_t m_frame;
};
struct SwitcherSourceParams {
    int32_t m_id;
    int32_t m_index;
};
struct SwitcherGetInputIDParams {
    int32_t m_port_type; // the value of the input property 'prtp' to match
    int32_t m_index;     // 1-based among the inputs that match
    int64_t m_inputID;   // out
};
#pragma pack(pop)

static_assert(sizeof(SwitcherIntParams) == 12 && sizeof(SwitcherFloatParams) == 12);
static_assert(sizeof(SwitcherPerformTransitionParams) == 16 && sizeof(SwitcherGetInputIDParams) == 16);
