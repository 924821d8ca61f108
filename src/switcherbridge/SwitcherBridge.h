/* libSwitcherBridge: a flat C interface over one production switcher, for a
 * host outside the suite. The host allocates and zeroes an AtemSwitcher
 * record per connection; the library fills it and the switcher's callbacks
 * update its flag fields from the kit's threads. The host reads the record's
 * fields directly and resets the two changed flags itself.
 *
 * Every function answers 0 for success, 0x80000003 for a missing argument or
 * an index out of range, 0x80000008 when the kit is not initialised, the
 * record is not connected or a list cannot be read, or the kit's own
 * negative result where stated. Texts are Mac Roman. */
#ifndef SWITCHER_BRIDGE_H
#define SWITCHER_BRIDGE_H

#include <stdint.h>

#ifdef __cplusplus
namespace zuv::devices {
class Switcher;
class SwitcherMixEffectBlock;
class SwitcherMediaPlayer;
}
typedef zuv::devices::Switcher AtemKitSwitcher;
typedef zuv::devices::SwitcherMixEffectBlock AtemKitMixEffectBlock;
typedef zuv::devices::SwitcherMediaPlayer AtemKitMediaPlayer;
extern "C" {
#else
typedef struct AtemKitSwitcher AtemKitSwitcher;
typedef struct AtemKitMixEffectBlock AtemKitMixEffectBlock;
typedef struct AtemKitMediaPlayer AtemKitMediaPlayer;
#endif

#define SWITCHER_BRIDGE_EXPORT __attribute__((visibility("default")))

enum {
    kAtemNoErr = 0,
    kAtemParamErr = (int32_t)0x80000003,
    kAtemNotReadyErr = (int32_t)0x80000008,
};

typedef struct AtemInput {
    char longName[256];  /* zero-terminated */
    char shortName[16];  /* zero-terminated */
    int64_t inputId;
} AtemInput;

typedef struct AtemMediaPlayer {
    AtemKitMediaPlayer *player;
    int32_t sourceType;  /* 'smps' still, 'smpc' clip */
    int32_t sourceIndex;
} AtemMediaPlayer;

typedef struct AtemSwitcher {
    AtemKitSwitcher *switcher;
    AtemKitMixEffectBlock *mixEffectBlock;
    void *switcherMonitor;
    void *mixEffectMonitor;
    int32_t inputCount;
    AtemInput *inputs;
    int32_t mediaPlayerCount;
    AtemMediaPlayer *mediaPlayers;
    uint32_t connected;      /* cleared when the switcher reports its disconnect */
    int32_t programChanged;  /* set when the program input changes */
    int32_t previewChanged;  /* set when the preview input changes */
} AtemSwitcher;

SWITCHER_BRIDGE_EXPORT int32_t initAtem(void);
SWITCHER_BRIDGE_EXPORT int32_t freeAtem(void);
SWITCHER_BRIDGE_EXPORT int32_t connectTo(const char *address, AtemSwitcher *record);
SWITCHER_BRIDGE_EXPORT int32_t isConnected(AtemSwitcher *record);
SWITCHER_BRIDGE_EXPORT int32_t disconnect(AtemSwitcher *record);

SWITCHER_BRIDGE_EXPORT int32_t getCurrentProgramId(AtemSwitcher *record, int64_t *inputId);
SWITCHER_BRIDGE_EXPORT int32_t getCurrentPreviewId(AtemSwitcher *record, int64_t *inputId);
SWITCHER_BRIDGE_EXPORT int32_t setCurrentProgramId(AtemSwitcher *record, int64_t inputId);
SWITCHER_BRIDGE_EXPORT int32_t setCurrentPreviewId(AtemSwitcher *record, int64_t inputId);
SWITCHER_BRIDGE_EXPORT int32_t setIndCurrentProgram(AtemSwitcher *record, int32_t index);
SWITCHER_BRIDGE_EXPORT int32_t setIndCurrentPreview(AtemSwitcher *record, int32_t index);
SWITCHER_BRIDGE_EXPORT int32_t setCurrentProgramByShortName(AtemSwitcher *record, const char *shortName);
SWITCHER_BRIDGE_EXPORT int32_t setCurrentPreviewByShortName(AtemSwitcher *record, const char *shortName);
SWITCHER_BRIDGE_EXPORT int32_t setCurrentPreviewByName(AtemSwitcher *record, const char *longName);

SWITCHER_BRIDGE_EXPORT int32_t getProgramName(AtemSwitcher *record, int64_t inputId, char *buffer, int32_t size);
SWITCHER_BRIDGE_EXPORT int32_t getProgramShortName(AtemSwitcher *record, int64_t inputId, char *buffer,
                                                   int32_t size);
SWITCHER_BRIDGE_EXPORT int32_t getCurrentProgramName(AtemSwitcher *record, char *buffer, int32_t size);
SWITCHER_BRIDGE_EXPORT int32_t getCurrentProgramShortName(AtemSwitcher *record, char *buffer, int32_t size);

SWITCHER_BRIDGE_EXPORT int32_t performCut(AtemSwitcher *record);
SWITCHER_BRIDGE_EXPORT int32_t performAutoTransition(AtemSwitcher *record);
SWITCHER_BRIDGE_EXPORT int32_t performFadeToBlack(AtemSwitcher *record);

SWITCHER_BRIDGE_EXPORT int32_t setMediaPlayerPlaying(AtemSwitcher *record, int32_t player, int32_t playing);
SWITCHER_BRIDGE_EXPORT int32_t setMediaPlayerLoop(AtemSwitcher *record, int32_t player, int32_t loop);
SWITCHER_BRIDGE_EXPORT int32_t setMediaPlayerSource(AtemSwitcher *record, int32_t player, int32_t sourceType,
                                                    int32_t sourceIndex);
SWITCHER_BRIDGE_EXPORT int32_t setMediaPlayerAtBeginning(AtemSwitcher *record, int32_t player);
SWITCHER_BRIDGE_EXPORT int32_t setMediaPlayerClipFrame(AtemSwitcher *record, int32_t player, int32_t frame);

#ifdef __cplusplus
}
#endif

#endif
