// Absolute paths a test program needs: its own source folder, and the
// programs and libraries of the build it starts or opens. Each test program
// defines the ones it uses in a source generated at configure time (see
// zuv_add_test), so that no absolute path reaches a compile line and clones
// of the project in different folders share the compiler cache.
#pragma once

extern "C" {
extern const char ZUV_TEST_SOURCE_DIR[];
extern const char ZUVBEAM_LIBRARY_PATH[];
extern const char ZUV_BEAM_DECODER_PATH[];
extern const char ZUV_AVFOUNDATION_DECODER_PATH[];
extern const char ZUV_MOVIE_DECODER_PATH[];
extern const char ZUV_METADATA_TEST_CHILD[];
extern const char ZUV_MOVIE_METADATA_PATH[];
extern const char ZUV_MESSAGE_PORT_COMPANION[];
extern const char ZUV_SURFACE_BRIDGE_COMPANION[];
extern const char WSBRIDGE_LIBRARY_PATH[];
extern const char WSBRIDGE_JAVA_PATH[];
extern const char WSBRIDGE_JAVA_CLASSES_PATH[];
extern const char WSBRIDGE_NM_PATH[];
extern const char USBGPIO_DRIVER_PATH[];
extern const char USBGPIO_FIRMWARE_LOADER_PATH[];
extern const char ZUVGK2CONVERT_PATH[];
extern const char NEWSROOM_GATEWAY_FAKE_SERVICE[];
extern const char NEWSROOM_GATEWAY_GEN[];
extern const char ZUV_GALLERY[];
extern const char ZUV_MOS_STUB_GATEWAY[];
extern const char QUORVANE_PREFERENCES_RESTART_SCRIPT[];
extern const char ZUV_HOSTCHECK_PATH[];
extern const char QUORVANE_PREFERENCES_PATH[];
extern const char QUORVANE_PREFERENCES_BUNDLE[];
extern const char QUORVANE_SYSTEM_CHECKER_PATH[];
extern const char TEMPLATE_INSTALLER_PATH[];
extern const char TEMPLATE_INSTALLER_BUNDLE[];
extern const char TEMPLATES_SOURCE_FOLDER[];
}
