// ScriptObjectBridge: the plug-in that lets the scripts of one script
// instance ("JavaScript PlugIn") reach the classes of the process's class
// registry (platform/objc), with the structures and value kinds every
// conversion uses. One bridge instance serves one script instance; it is
// stored as the user value 'objc' on the script instance's entry.
//
// Records are those of the 64-bit build: pointer-sized fields take 8 bytes.
// The shared and per-instance state hold a mutex and pointers and keep their
// natural alignment; parameter blocks are packed.
#pragma once

#include "core/cs/ZUVCSMutex.h"
#include "core/plugin/ZUVPlugIn.h"
#include "core/plugin/ZUVPlugInEngine.h"
#include "core/plugin/side/ZUVPlugInDispatch.h"
#include "core/xpl/xplContainer.h"
#include "core/xpl/xplHashMap.h"
#include "scripting/ZUVJavaScriptAPI.h"

#include <stddef.h>
#include <stdint.h>

struct JSContext;
struct JSClass;
class JSObject;
namespace JS {
class Value;
}

ZUV_EXTERN_C_BEGIN

#define ZUVJAVASCRIPTOBJCBRIDGE_NAME "ScriptObjectBridge"

enum {
    kZUVJavaScriptObjCBridgeUserValue = ZUV_FOURCC('o', 'b', 'j', 'c'),

    kZUVJavaScriptObjCBridgeInitBridge = ZUV_FOURCC('i', 'n', 'i', 't'),
    kZUVJavaScriptObjCBridgeRequire = ZUV_FOURCC('r', 'e', 'q', 'r'),
    kZUVJavaScriptObjCBridgeRequireFramework = ZUV_FOURCC('r', 'e', 'q', 'f'),
    kZUVJavaScriptObjCBridgeGetJSObjectForObjCObject = ZUV_FOURCC('j', 'o', 'o', 'o'),
};

// ---- value kinds and structure descriptions -------------------------------------------------
typedef enum ZUVJavaScriptObjCBridgeValueKind {
    kZUVJavaScriptObjCBridgeUnsupported = 0,
    kZUVJavaScriptObjCBridgeVoid = 1,              // 'v', 0 bytes
    kZUVJavaScriptObjCBridgeObject = 2,            // '@', 8
    kZUVJavaScriptObjCBridgeBool = 3,              // 'B', 1
    kZUVJavaScriptObjCBridgeFlag = 4,              // 'c' values 0 and 1, 1
    kZUVJavaScriptObjCBridgeChar = 5,              // 'c', 1
    kZUVJavaScriptObjCBridgeUnsignedChar = 6,      // 'C', 1
    kZUVJavaScriptObjCBridgeShort = 7,             // 's', 2
    kZUVJavaScriptObjCBridgeUnsignedShort = 8,     // 'S', 2
    kZUVJavaScriptObjCBridgeLong = 9,              // 'l', 4
    kZUVJavaScriptObjCBridgeUnsignedLong = 10,     // 'L', 4
    kZUVJavaScriptObjCBridgeLongLong = 11,         // 'q', 8
    kZUVJavaScriptObjCBridgeUnsignedLongLong = 12, // 'Q', 8
    kZUVJavaScriptObjCBridgeInt = 13,              // 'i', 4
    kZUVJavaScriptObjCBridgeUnsignedInt = 14,      // 'I', 4
    kZUVJavaScriptObjCBridgeFloat = 15,            // 'f', 4
    kZUVJavaScriptObjCBridgeDouble = 16,           // 'd', 8
    kZUVJavaScriptObjCBridgeCString = 17,          // '*', 8
    kZUVJavaScriptObjCBridgeSelector = 18,         // ':', 8
    kZUVJavaScriptObjCBridgeClass = 19,            // '#', 8
    kZUVJavaScriptObjCBridgeStructure = 20,        // '{', the structure's size
} ZUVJavaScriptObjCBridgeValueKind;

// Structures nested deeper than this inside an encoding are refused.
#define ZUVJAVASCRIPTOBJCBRIDGE_MAX_STRUCT_DEPTH 8

typedef struct ZUVJavaScriptObjCBridgeStructDescription ZUVJavaScriptObjCBridgeStructDescription;

typedef struct ZUVJavaScriptObjCBridgeFieldDescription {
    char *m_name; // null for unnamed fields and for argument and result descriptions
    int32_t m_kind;
    uint32_t m_size;
    uint32_t m_offset;
    ZUVJavaScriptObjCBridgeStructDescription *m_nested; // a structure field's description
} ZUVJavaScriptObjCBridgeFieldDescription;

struct ZUVJavaScriptObjCBridgeStructDescription {
    char *m_name;     // null for an anonymous structure
    uint8_t m_owned;  // 1: built from an encoding for one use; its user frees it
    uint32_t m_size;  // fields follow each other without gaps
    uint32_t m_fieldCount;
    ZUVJavaScriptObjCBridgeFieldDescription *m_fields;
};

// One registered structure of "Structs" (shared list, in the resource's order).
typedef struct ZUVJavaScriptObjCBridgeStructEntry {
    xplLinkElem m_link;
    char *m_creationFunctionName; // null when the resource gives none
    ZUVJavaScriptObjCBridgeStructDescription *m_description;
} ZUVJavaScriptObjCBridgeStructEntry;

// One entry of the shared selector-name map: a selector and its script name.
typedef struct ZUVJavaScriptObjCBridgeSelectorName {
    xplLinkElem m_link;
    const char *m_selectorName; // the registry's own interned name
    char *m_scriptName;
} ZUVJavaScriptObjCBridgeSelectorName;

// Which script object stands for which object in one script instance.
typedef struct ZUVJavaScriptObjCBridgeObjectLink {
    xplLinkElem m_link;
    void *m_objcObject;
    JSObject *m_jsObject;
} ZUVJavaScriptObjCBridgeObjectLink;

// One script structure object of a bridge instance.
typedef struct ZUVJavaScriptObjCBridgeStructObject {
    xplLinkElem m_link;
    JSObject *m_jsObject;
} ZUVJavaScriptObjCBridgeStructObject;

// ---- state ----------------------------------------------------------------------------------
// The plug-in's globals: one record per loaded plug-in, shared by every bridge instance.
typedef struct ZUVJavaScriptObjCBridgeGlobals {
    ZUVCSMutex m_lock; // recursive
    uint8_t m_initialised;
    xplLinkList m_selectorNames; // ZUVJavaScriptObjCBridgeSelectorName
    xplLinkList m_structures;    // ZUVJavaScriptObjCBridgeStructEntry
    xplHashMap m_classBridges;   // class name → class bridge
} ZUVJavaScriptObjCBridgeGlobals;

// The plug-in's locals: one per bridge instance.
typedef struct ZUVJavaScriptObjCBridgeLocals {
    ZUVPlugInEntry *m_jsPii;
    xplLinkList m_objectLinks;      // ZUVJavaScriptObjCBridgeObjectLink
    xplLinkList m_structureObjects; // ZUVJavaScriptObjCBridgeStructObject
    JSObject *m_structPrototype;
    uint8_t m_verbose;
    ZUVErr m_pendingError;
    void *m_index; // zuv::objcbridge::LinkIndex: the links and structure objects by object
} ZUVJavaScriptObjCBridgeLocals;

// ---- parameter blocks -------------------------------------------------------------------------
#pragma pack(push, 1)
typedef struct ZUVJavaScriptObjCBridgeInitBridgeParams {
    ZUVPlugInEntry *m_jsPii;
    uint32_t m_verbose; // read as its first byte
} ZUVJavaScriptObjCBridgeInitBridgeParams;
typedef struct ZUVJavaScriptObjCBridgeRequireParams {
    const char *m_className;
} ZUVJavaScriptObjCBridgeRequireParams;
typedef struct ZUVJavaScriptObjCBridgeRequireFrameworkParams {
    const char *m_frameworkName;
    uint32_t m_loadAllClasses; // read as its first byte
    char *m_frameworkPath;     // out, in the bridge instance's managed memory: the caller frees it
} ZUVJavaScriptObjCBridgeRequireFrameworkParams;
typedef struct ZUVJavaScriptObjCBridgeGetJSObjectForObjCObjectParams {
    uint32_t m_createIfNecessary; // read as its first byte
    void *m_objcObject;
    JSObject *m_jsObject; // out
} ZUVJavaScriptObjCBridgeGetJSObjectForObjCObjectParams;
#pragma pack(pop)

ZUV_EXPORT extern ZUVPlugInParamDesc ZUVJavaScriptObjCBridgeInitBridgeParamDesc[];
ZUV_EXPORT extern ZUVPlugInParamDesc ZUVJavaScriptObjCBridgeRequireParamDesc[];
ZUV_EXPORT extern ZUVPlugInParamDesc ZUVJavaScriptObjCBridgeRequireFrameworkParamDesc[];
ZUV_EXPORT extern ZUVPlugInParamDesc ZUVJavaScriptObjCBridgeGetJSObjectForObjCObjectParamDesc[];

// ---- the bridge's C interface -----------------------------------------------------------------
ZUV_EXPORT ZUVPlugInEntry *ZUVJavaScriptObjCBridge_getJSPii(ZUVPlugInEntry *bridge);
ZUV_EXPORT ZUVErr ZUVJavaScriptObjCBridge_setPendingError(ZUVPlugInEntry *bridge, ZUVErr error);
// Raises a script exception "<message>: <the engine's text of the code>" on the
// bridge's script instance; a native returns the answer as its own result.
ZUV_EXPORT bool ZUVJavaScriptObjCBridge_throwJSExceptionWithError(ZUVPlugInEntry *bridge, ZUVErr error,
                                                                  const char *format, ...)
    __attribute__((format(printf, 3, 4)));
// The bridge of a script context: the user value 'objc' of the context's script
// instance; null when there is none.
ZUV_EXPORT ZUVPlugInEntry *ZUVJavaScriptObjCBridge_getBridgeForContext(JSContext *context);
// What every native and class hook of the bridge starts with: the bridge of the
// context, or null after raising "<name>: the object bridge of this script instance
// is gone" (the native then returns false).
ZUV_EXPORT ZUVPlugInEntry *ZUVJavaScriptObjCBridge_requireBridgeForContext(JSContext *context, const char *name);

ZUV_EXPORT ZUVErr ZUVJavaScriptObjCBridge_getFieldDescriptionForTypeEncoding(
    ZUVPlugInEntry *bridge, const char *encoding, ZUVJavaScriptObjCBridgeFieldDescription *outField);
ZUV_EXPORT ZUVErr ZUVJavaScriptObjCBridge_getStructDescriptionForObjCTypeEncoding(
    ZUVPlugInEntry *bridge, const char *encoding, ZUVJavaScriptObjCBridgeStructDescription **outDescription);
ZUV_EXPORT ZUVErr ZUVJavaScriptObjCBridge_getStructDescriptionForName(
    ZUVPlugInEntry *entry, const char *name, ZUVJavaScriptObjCBridgeStructDescription **outDescription);
ZUV_EXPORT ZUVErr ZUVJavaScriptObjCBridge_global_getStructDescriptionForName(
    ZUVPlugInEntry *master, const char *name, ZUVJavaScriptObjCBridgeStructDescription **outDescription);
ZUV_EXPORT ZUVErr ZUVJavaScriptObjCBridge_createStructDescriptionWithTypeEncoding(
    ZUVPlugInEntry *entry, const char *encoding, ZUVJavaScriptObjCBridgeStructDescription **outDescription);
ZUV_EXPORT ZUVErr ZUVJavaScriptObjCBridge_copyStructDescription(
    ZUVPlugInEntry *entry, const ZUVJavaScriptObjCBridgeStructDescription *description,
    ZUVJavaScriptObjCBridgeStructDescription **outCopy);
ZUV_EXPORT ZUVErr ZUVJavaScriptObjCBridge_freeStructDescription(ZUVPlugInEntry *entry,
                                                                ZUVJavaScriptObjCBridgeStructDescription *description);

// ---- values and bridged objects -------------------------------------------------------------
// A typed native value.
typedef struct ZUVJavaScriptObjCBridgeValue {
    int32_t m_kind; // ZUVJavaScriptObjCBridgeValueKind
    union {
        void *m_object;
        uint8_t m_bool; // also the flag kind
        char m_char;
        unsigned char m_unsignedChar;
        short m_short;
        unsigned short m_unsignedShort;
        int32_t m_long; // 'l' and 'L' are 32-bit
        uint32_t m_unsignedLong;
        long long m_longLong;
        unsigned long long m_unsignedLongLong;
        int m_int;
        unsigned int m_unsignedInt;
        float m_float;
        double m_double;
        const char *m_cString;
        const char *m_selector; // the registry's interned selector name
        void *m_class;
        struct {
            ZUVJavaScriptObjCBridgeStructDescription *m_description;
            void *m_data;
        } m_struct;
    } m_value;
} ZUVJavaScriptObjCBridgeValue;

#define ZUVJAVASCRIPTOBJCBRIDGE_PRIVATE_TAG 0x0BCB51D6u

typedef struct ZUVJavaScriptObjCBridgeClassBridge ZUVJavaScriptObjCBridgeClassBridge;

// Private data of a script object standing for an object, and of a bridged class's prototype.
typedef struct ZUVJavaScriptObjCBridgeObjectPrivate {
    uint32_t m_tag;
    ZUVJavaScriptObjCBridgeClassBridge *m_classBridge;
    void *m_objcObject; // for a prototype: the class
    uint8_t m_owns;     // 1: the bridge gives up one reference when the script object goes
    ZUVPlugInEntry *m_bridge; // the bridge instance whose memory and links hold this record
} ZUVJavaScriptObjCBridgeObjectPrivate;

typedef struct ZUVJavaScriptObjCBridgePropertyDescription {
    const void *m_property; // the registry's property
    char *m_scriptName;     // "@" and the property name
    uint8_t m_readOnly;
    const char *m_getter; // interned selector names
    const char *m_setter;
    char *m_typeEncoding;
} ZUVJavaScriptObjCBridgePropertyDescription;

// Built once per registered class, shared by every bridge instance; its script
// class is initialised once per script instance.
struct ZUVJavaScriptObjCBridgeClassBridge {
    char *m_className;
    void *m_class;
    JSClass *m_jsClass; // name = m_className
    ZUVJavaScriptNative m_constructor;
    uint32_t m_propertyCount;
    ZUVJavaScriptPropertySpec *m_properties; // count + 1, the last all zero
    uint32_t m_instanceMethodCount;
    ZUVJavaScriptFunctionSpec *m_instanceFunctions;
    uint32_t m_classMethodCount;
    ZUVJavaScriptFunctionSpec *m_classFunctions;
    uint32_t m_propertyDescriptionCount;
    ZUVJavaScriptObjCBridgePropertyDescription *m_propertyDescriptions;
};

#define ZUVJAVASCRIPTOBJCBRIDGE_STRUCT_TAG 0x12349876u

// Private data of a script structure object.
typedef struct ZUVJavaScriptObjCBridgeStructPrivate {
    uint32_t m_tag;
    ZUVJavaScriptObjCBridgeStructDescription *m_description; // the object's own copy
    uint8_t m_ownsData;
    void *m_data;
    ZUVPlugInEntry *m_bridge; // the bridge instance whose memory and list hold this record
} ZUVJavaScriptObjCBridgeStructPrivate;

ZUV_EXPORT ZUVErr ZUVJavaScriptObjCBridge_createJSStructForStructValue(
    ZUVPlugInEntry *bridge, const ZUVJavaScriptObjCBridgeStructDescription *description, const void *source,
    uint8_t copy, uint8_t owns, JSObject **outObject);
ZUV_EXPORT ZUVErr ZUVJavaScriptObjCBridge_setJSStructFieldsWithStructValue(ZUVPlugInEntry *bridge, const void *source,
                                                                           JSObject *object);
ZUV_EXPORT ZUVErr ZUVJavaScriptObjCBridge_createStructValueForJSStruct(
    ZUVPlugInEntry *bridge, const ZUVJavaScriptObjCBridgeStructDescription *description, uint8_t allocate,
    JSObject *object, void **data);
ZUV_EXPORT ZUVErr ZUVJavaScriptObjCBridge_setStructFieldsWithJSStructValue(
    ZUVPlugInEntry *bridge, const ZUVJavaScriptObjCBridgeStructDescription *description, JSObject *object,
    void *destination);

// Bridged classes expose at most this many declared properties.
#define ZUVJAVASCRIPTOBJCBRIDGE_MAX_PROPERTIES 128

ZUV_EXPORT ZUVErr ZUVJavaScriptObjCBridge_createObjCValueForJSValue(ZUVPlugInEntry *bridge,
                                                                    const ZUVJavaScriptObjCBridgeFieldDescription *field,
                                                                    ZUVJavaScriptValue value, void **outBuffer);
ZUV_EXPORT ZUVErr ZUVJavaScriptObjCBridge_getJSValueForObjCValue(ZUVPlugInEntry *bridge,
                                                                 const ZUVJavaScriptObjCBridgeValue *value,
                                                                 ZUVJavaScriptValue *outValue);
ZUV_EXPORT ZUVErr ZUVJavaScriptObjCBridge_getJSObjectForObjCObject(ZUVPlugInEntry *bridge, uint8_t create,
                                                                   void *objcObject, JSObject **outObject);
ZUV_EXPORT ZUVErr ZUVJavaScriptObjCBridge_createJSObjectForObjCObject(ZUVPlugInEntry *bridge, void *objcObject,
                                                                      JSObject **outObject);
ZUV_EXPORT ZUVErr ZUVJavaScriptObjCBridge_getObjCObjectForJSObject(ZUVPlugInEntry *bridge, uint8_t create,
                                                                   JSObject *object, void **outObjcObject);
ZUV_EXPORT ZUVErr ZUVJavaScriptObjCBridge_getJSObjectPrivateData(ZUVPlugInEntry *bridge, JSObject *object,
                                                                 ZUVJavaScriptObjCBridgeObjectPrivate **outData);

ZUV_EXPORT ZUVErr ZUVJavaScriptObjCBridge_getBridgeForObjCClass(ZUVPlugInEntry *bridge, void *objcClass,
                                                                ZUVJavaScriptObjCBridgeClassBridge **outClassBridge);
ZUV_EXPORT ZUVErr ZUVJavaScriptObjCBridge_initJSObjectPrivateData(ZUVPlugInEntry *bridge, JSObject *object,
                                                                  ZUVJavaScriptObjCBridgeObjectPrivate **outData);
ZUV_EXPORT ZUVErr ZUVJavaScriptObjCBridge_addObjectLinkForObjects(ZUVPlugInEntry *bridge, void *objcObject,
                                                                  JSObject *object);
ZUV_EXPORT ZUVErr ZUVJavaScriptObjCBridge_freeJSObjectPrivateData(ZUVPlugInEntry *bridge, JSObject *object);
ZUV_EXPORT void ZUVJavaScriptObjCBridge_global_freeBridge(ZUVPlugInEntry *entry,
                                                          ZUVJavaScriptObjCBridgeClassBridge *classBridge);
ZUV_EXPORT ZUVErr ZUVJavaScriptObjCBridge_require(ZUVPlugInEntry *bridge, const char *className);
// The engine has no equality hook of its own: scripts compare with isEqual_; the
// bridge answers in *outEqual whether the bridged object equals the value.
// Selector script names (the shared map) and property descriptions; entry: any entry of the plug-in.
ZUV_EXPORT ZUVErr ZUVJavaScriptObjCBridge_getJSFunctionNameForObjCSelector(ZUVPlugInEntry *entry, const char *selector,
                                                                           const char **outName);
ZUV_EXPORT ZUVErr ZUVJavaScriptObjCBridge_getObjCSelectorForJSFunctionName(ZUVPlugInEntry *entry, const char *name,
                                                                           const char **outSelector);
ZUV_EXPORT ZUVErr ZUVJavaScriptObjCBridge_initObjCPropertyDescription(ZUVPlugInEntry *entry, const void *property,
                                                                      ZUVJavaScriptObjCBridgePropertyDescription *out);
// Calls a registered method: target an object (instance method) or a class (class method).
ZUV_EXPORT ZUVErr ZUVJavaScriptObjCBridge_callObjCMethod(ZUVPlugInEntry *bridge, void *target, uint8_t instanceMethod,
                                                         const char *selector, JSObject *thisObject, uint32_t argc,
                                                         const ZUVJavaScriptValue *argv, ZUVJavaScriptValue *outResult);
ZUV_EXPORT bool ZUVJavaScriptObjCBridge_JSNative_staticFunction(JSContext *context, unsigned argc, JS::Value *vp);
ZUV_EXPORT bool ZUVJavaScriptObjCBridge_JSNative_function(JSContext *context, unsigned argc, JS::Value *vp);
ZUV_EXPORT bool ZUVJavaScriptObjCBridge_JSPropertyOp_getter(JSContext *context, JSObject *object,
                                                            ZUVJavaScriptValue id, ZUVJavaScriptValue *value);
ZUV_EXPORT bool ZUVJavaScriptObjCBridge_JSPropertyOp_setter(JSContext *context, JSObject *object,
                                                            ZUVJavaScriptValue id, ZUVJavaScriptValue *value);
// Finds "<name>.framework" (working directory, the bundle's Frameworks and SharedFrameworks,
// the user's, the local and the system frameworks folders), loads it and, with loadAll,
// bridges every class it registered; *outPath is in the bridge's managed memory.
ZUV_EXPORT ZUVErr ZUVJavaScriptObjCBridge_requireFrameworkPooled(ZUVPlugInEntry *bridge, const char *name,
                                                                 uint8_t loadAll, char **outPath);
// A new zero-terminated array (free it with free()) of the protocols the bundle registers for callbacks.
ZUV_EXPORT void **ZUVJavaScriptObjCBridge_getForcedProtocols(void);
ZUV_EXPORT bool ZUVJavaScriptObjCBridge_JSEqualityOp(JSContext *context, JSObject *object, ZUVJavaScriptValue value,
                                                     bool *outEqual);

ZUV_EXTERN_C_END

static_assert(sizeof(ZUVJavaScriptObjCBridgeFieldDescription) == 32 &&
              offsetof(ZUVJavaScriptObjCBridgeFieldDescription, m_nested) == 24);
static_assert(sizeof(ZUVJavaScriptObjCBridgeStructDescription) == 32 &&
              offsetof(ZUVJavaScriptObjCBridgeStructDescription, m_fields) == 24);
static_assert(sizeof(ZUVJavaScriptObjCBridgeStructEntry) == 40);
static_assert(offsetof(ZUVJavaScriptObjCBridgeGlobals, m_initialised) == 48 &&
              alignof(ZUVJavaScriptObjCBridgeGlobals) == alignof(ZUVCSMutex) &&
              offsetof(ZUVJavaScriptObjCBridgeGlobals, m_selectorNames) == 49); // the xpl lists are packed
static_assert(sizeof(ZUVJavaScriptObjCBridgeLocals) == 72 &&
              offsetof(ZUVJavaScriptObjCBridgeLocals, m_pendingError) == 60);
static_assert(sizeof(ZUVJavaScriptObjCBridgeInitBridgeParams) == 12);
static_assert(sizeof(ZUVJavaScriptObjCBridgeRequireParams) == 8);
static_assert(sizeof(ZUVJavaScriptObjCBridgeRequireFrameworkParams) == 20);
static_assert(sizeof(ZUVJavaScriptObjCBridgeGetJSObjectForObjCObjectParams) == 20);

namespace zuv {
class Value;
namespace objc {
class Class;
}
}

namespace zuv::objcbridge {

// The shared state of the plug-in an entry (instance or master) belongs to; null without one.
inline ZUVJavaScriptObjCBridgeGlobals *globalsOf(ZUVPlugInEntry *entry) {
    return plugin::globalsOf<ZUVJavaScriptObjCBridgeGlobals>(entry);
}
inline ZUVJavaScriptObjCBridgeLocals *localsOf(ZUVPlugInEntry *entry) {
    return plugin::localsOf<ZUVJavaScriptObjCBridgeLocals>(entry);
}

// Registers the structures of the "Structs" array in the shared list, in
// memory of the master entry; called under the shared lock.
ZUVErr registerStructures(ZUVPlugInEntry *master, const Value &array);
// True for the script classes whose reserved slot 0 holds a record of the bridge:
// only there is the slot read as one (other classes keep other values in it).
bool keepsBridgePrivate(const JSClass *jsClass);
// Finds object links and structure objects without walking their lists (a
// script may hold many thousands between two collections). The lists stay
// the record of what the bridge holds; the index follows every change.
void createLinkIndex(ZUVJavaScriptObjCBridgeLocals *locals);
void freeLinkIndex(ZUVJavaScriptObjCBridgeLocals *locals);
void appendObjectLink(ZUVJavaScriptObjCBridgeLocals *locals, ZUVJavaScriptObjCBridgeObjectLink *link);
void removeObjectLink(ZUVJavaScriptObjCBridgeLocals *locals, ZUVJavaScriptObjCBridgeObjectLink *link);
ZUVJavaScriptObjCBridgeObjectLink *linkForObjCObject(ZUVJavaScriptObjCBridgeLocals *locals, const void *objcObject);
ZUVJavaScriptObjCBridgeObjectLink *linkForJSObject(ZUVJavaScriptObjCBridgeLocals *locals, const JSObject *object);
void appendStructObject(ZUVJavaScriptObjCBridgeLocals *locals, ZUVJavaScriptObjCBridgeStructObject *element);
void removeStructObject(ZUVJavaScriptObjCBridgeLocals *locals, ZUVJavaScriptObjCBridgeStructObject *element);
ZUVJavaScriptObjCBridgeStructObject *structObjectFor(ZUVJavaScriptObjCBridgeLocals *locals, const JSObject *object);

// The class "Struct" in the bridge's script instance, with its prototype's functions.
ZUVErr defineStructGlobals(ZUVPlugInEntry *bridge, ZUVJavaScriptObjCBridgeLocals *locals);
// The native of "NSMakeRect", "CGRectMake", "castStruct", else of a structure creation function.
ZUVJavaScriptNative structNative(const char *name);
// Releases a listed structure object's private data and removes it from the list.
void freeStructObject(ZUVPlugInEntry *bridge, JSObject *object);
// The function tables and the properties of a class bridge being built (under the shared lock).
ZUVErr fillFunctionSpecs(ZUVPlugInEntry *master, const zuv::objc::Class *cls, bool instanceMethods, uint32_t *outCount,
                         ZUVJavaScriptFunctionSpec **outSpecs);
ZUVErr fillProperties(ZUVPlugInEntry *master, const zuv::objc::Class *cls, ZUVJavaScriptObjCBridgeClassBridge *cb);
// The natives of "requireObjCFramework", "createObjCCallbackObject", "addObjCCallbackForIBAction"
// and "addObjCCallbackForProtocol".
ZUVJavaScriptNative frameworkNative();
ZUVJavaScriptNative callbackNative(const char *name);
// Registers the callback classes and the protocol descriptions, once per process.
void registerCallbackClasses();
// Gives up the roots of the callbacks a bridge instance made (it is being freed).
void releaseCallbackRoots(ZUVPlugInEntry *bridge);
// Frees every registered structure (under the shared lock).
void freeStructures(ZUVPlugInEntry *master);

} // namespace zuv::objcbridge
