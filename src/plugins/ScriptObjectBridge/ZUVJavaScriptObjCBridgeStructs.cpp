// Value kinds and structure descriptions: registered ones from "Structs" and
// ones built from structure type encodings.
#include "plugins/ScriptObjectBridge/ZUVJavaScriptObjCBridge.h"

#include "core/plugin/ZUVPlugInEngineMemory.h"
#include "platform/base/ZUVValue.h"

#include <cstring>
#include <string>

using namespace zuv::objcbridge;

namespace {

using Description = ZUVJavaScriptObjCBridgeStructDescription;
using Field = ZUVJavaScriptObjCBridgeFieldDescription;

// What one type character stands for: the kind stored in a field and the bytes it takes.
// Descriptions built from an encoding and those built from "Structs" both add up these sizes to
// place their fields, so a changed size here shifts the fields that follow it.
struct Kind {
    int32_t kind;
    uint32_t size;
};

// The kinds table; kind 0 for a character outside it (and for '{').
Kind kindOf(char c) {
    // The letters are Objective-C type encodings. 'l' and 'L' take 4 bytes because the encoding
    // defines them as 32-bit quantities even in 64-bit programs, where a C long is encoded as 'q'
    // instead. Kinds that hold a pointer take 8.
    switch (c) {
    case 'v': return {kZUVJavaScriptObjCBridgeVoid, 0};
    case '@': return {kZUVJavaScriptObjCBridgeObject, 8};
    case 'B': return {kZUVJavaScriptObjCBridgeBool, 1};
    case 'c': return {kZUVJavaScriptObjCBridgeChar, 1};
    case 'C': return {kZUVJavaScriptObjCBridgeUnsignedChar, 1};
    case 's': return {kZUVJavaScriptObjCBridgeShort, 2};
    case 'S': return {kZUVJavaScriptObjCBridgeUnsignedShort, 2};
    case 'l': return {kZUVJavaScriptObjCBridgeLong, 4};
    case 'L': return {kZUVJavaScriptObjCBridgeUnsignedLong, 4};
    case 'q': return {kZUVJavaScriptObjCBridgeLongLong, 8};
    case 'Q': return {kZUVJavaScriptObjCBridgeUnsignedLongLong, 8};
    case 'i': return {kZUVJavaScriptObjCBridgeInt, 4};
    case 'I': return {kZUVJavaScriptObjCBridgeUnsignedInt, 4};
    case 'f': return {kZUVJavaScriptObjCBridgeFloat, 4};
    case 'd': return {kZUVJavaScriptObjCBridgeDouble, 8};
    case '*': return {kZUVJavaScriptObjCBridgeCString, 8};
    case ':': return {kZUVJavaScriptObjCBridgeSelector, 8};
    case '#': return {kZUVJavaScriptObjCBridgeClass, 8};
    }
    // Pointers ('^'), qualifiers such as 'r', digits and the terminating zero of an empty encoding
    // end here. Callers test for this kind and not for size 0, since void has size 0 as well.
    return {kZUVJavaScriptObjCBridgeUnsupported, 0};
}

ZUVErr zalloc(ZUVPlugInEntry *entry, size_t size, void **out) {
    // The engine's allocator takes a 32-bit size. Without this check the cast below would cut a
    // larger size down and hand back a block that is too small.
    if (size > UINT32_MAX) return ZUVPLUGIN_MEMALLOC_ERR;
    return ZUVPlugInEnginePrv_memZalloc(entry, uint32_t(size), out, __FILE__, __LINE__);
}

// Copies length bytes of text that need not be zero-terminated, such as a name in the middle of an
// encoding. *out is null on failure, so a half-filled description can still be passed to
// freeDescription.
ZUVErr copyText(ZUVPlugInEntry *entry, const char *text, size_t length, char **out) {
    *out = nullptr;
    void *copy = nullptr;
    const ZUVErr err = zalloc(entry, length + 1, &copy);
    if (err != ZUVPLUGIN_NOERR) return err;
    // Only the text is copied. The extra byte requested above is already zero and serves as the
    // terminator, so the block must come from the zero-filling allocator.
    std::memcpy(copy, text, length);
    *out = static_cast<char *>(copy);
    return ZUVPLUGIN_NOERR;
}

// Makes an empty description with room for fieldCount fields. The zero fill matters: null names,
// null nested pointers and m_owned 0 let freeDescription run on it at any stage of filling. With a
// count of 0 no field array is allocated and m_fields stays null.
ZUVErr newDescription(ZUVPlugInEntry *entry, uint32_t fieldCount, Description **out) {
    *out = nullptr;
    void *record = nullptr;
    ZUVErr err = zalloc(entry, sizeof(Description), &record);
    if (err != ZUVPLUGIN_NOERR) return err;
    auto *d = static_cast<Description *>(record);
    d->m_fieldCount = fieldCount;
    if (fieldCount) {
        void *fields = nullptr;
        if ((err = zalloc(entry, sizeof(Field) * size_t(fieldCount), &fields)) != ZUVPLUGIN_NOERR) {
            // The record has no name or fields yet, so releasing the block itself is enough.
            ZUVPlugInEngine_memFree(entry, d);
            return err;
        }
        d->m_fields = static_cast<Field *>(fields);
    }
    *out = d;
    return ZUVPLUGIN_NOERR;
}

// Where the structure that opens at open ('{') closes, braces matched to the
// depth limit; 0 when unbalanced or deeper. Reads nothing past end.
size_t matchingBrace(const char *e, size_t open, size_t end, unsigned depth) {
    // The callers pass an open that stands on '{', so level is at least 1 before the first '}' is
    // met and cannot drop below zero. The result lies after open and is therefore never 0 on
    // success, which leaves 0 free to mean failure.
    unsigned level = 0;
    for (size_t i = open; i < end; ++i) {
        if (e[i] == '{') {
            // depth counts the structures already around this one. With depth 1, a structure
            // holding one inner structure reaches 1 + 2 = 3 levels, which must not exceed the
            // limit.
            if (depth + ++level > ZUVJAVASCRIPTOBJCBRIDGE_MAX_STRUCT_DEPTH) return 0;
        } else if (e[i] == '}') {
            if (--level == 0) return i;
        }
    }
    return 0;
}

// Builds the description of the structure that opens at e[open]; *outClose is
// where it closes. depth 0 is the outermost structure.
ZUVErr build(ZUVPlugInEntry *entry, const char *e, size_t open, size_t end, unsigned depth, Description **out,
             size_t *outClose) {
    *out = nullptr;
    // The depth test bounds the recursion through the field pass below. open and end are offsets
    // into the one encoding text, and a nested call gets its parent's closing brace as end, so it
    // cannot read beyond its parent.
    if (depth >= ZUVJAVASCRIPTOBJCBRIDGE_MAX_STRUCT_DEPTH || open >= end || e[open] != '{')
        return ZUVPLUGIN_PARAM_ERR;
    const size_t close = matchingBrace(e, open, end, depth);
    if (!close) return ZUVPLUGIN_PARAM_ERR;
    // the name (absent for '?') runs to '='; a structure without one is opaque and refused
    size_t equals = open + 1;
    // For "{CGPoint=dd}" this stops at offset 8, and the name is the 8 - 0 - 1 = 7 characters
    // after the brace. Stopping at '{' keeps the '=' of an inner structure from being taken for
    // this one's.
    while (equals < close && e[equals] != '=' && e[equals] != '{')
        ++equals;
    if (equals >= close || e[equals] != '=') return ZUVPLUGIN_PARAM_ERR;

    // counting pass: one field per type character, a nested structure counts once
    uint32_t count = 0;
    // The field array is allocated once, so its length has to be known before any field is filled.
    // "{CGRect={CGPoint=dd}{CGSize=dd}}" counts 2 here, because the bodies of nested structures
    // are skipped and left to their own call of build.
    for (size_t i = equals + 1; i < close; ++i) {
        const char c = e[i];
        if (c == '^') {
            // a pointer is one field, whatever it points to (the field pass refuses it)
            ++count;
            // Several stars still make one pointer: "^^i" is consumed whole, with the last step
            // taking the pointed-to character.
            while (i + 1 < close && e[i + 1] == '^')
                ++i;
            if (i + 1 < close && e[i + 1] == '{') {
                i = matchingBrace(e, i + 1, close, depth + 1);
                if (!i) return ZUVPLUGIN_PARAM_ERR;
            } else if (i + 1 < close) {
                ++i;
            }
        } else if (std::strchr("cdfilqsBCILQS#*:@", c)) {
            // Characters in neither list, such as digits, are passed over without being counted.
            // The field pass then meets them and fails with ZUVPLUGIN_UNKNOWN_ERR, either because
            // the index has reached count or because kindOf does not know them.
            ++count;
        } else if (c == '{') {
            ++count;
            i = matchingBrace(e, i, close, depth + 1);
            if (!i) return ZUVPLUGIN_PARAM_ERR;
        } else if (std::strchr("[]brv!%()?", c)) {
            // Arrays, bit fields, unions, qualifiers, void and unknown types are refused before
            // anything is allocated, so this exit has nothing to free.
            return ZUVPLUGIN_PARAM_ERR;
        }
    }

    Description *d = nullptr;
    ZUVErr err = newDescription(entry, count, &d);
    if (err != ZUVPLUGIN_NOERR) return err;
    // An anonymous structure, "{?=dd}", keeps a null m_name. Names are copied as written, leading
    // underscores included, although the lookup by encoding strips them.
    if (e[open + 1] != '?' && (err = copyText(entry, e + open + 1, equals - open - 1, &d->m_name)) != ZUVPLUGIN_NOERR) {
        ZUVJavaScriptObjCBridge_freeStructDescription(entry, d);
        return err;
    }
    // Marks the description as belonging to whoever holds it. For a nested one that is the
    // parent's field, and freeDescription follows a nested pointer only when this is 1.
    d->m_owned = 1;

    // field pass, one field per type character
    uint32_t offset = 0, index = 0;
    // Walks the same range as the counting pass. For "{CGRect={CGPoint=dd}{CGSize=dd}}" the first
    // field gets offset 0 and size 16, the second offset 16 and size 16, and the whole ends with
    // size 32.
    for (size_t i = equals + 1; i < close; ++i) {
        if (index >= count) { // a character the count passed over
            ZUVJavaScriptObjCBridge_freeStructDescription(entry, d);
            return ZUVPLUGIN_UNKNOWN_ERR;
        }
        Field &f = d->m_fields[index];
        f.m_offset = offset;
        if (e[i] == '{') {
            size_t nestedClose = 0;
            // Nested structures are built from the text itself and are not looked up among the
            // registered ones. A failed call leaves m_nested null, so freeing d releases the
            // fields finished so far and nothing twice.
            if ((err = build(entry, e, i, close, depth + 1, &f.m_nested, &nestedClose)) != ZUVPLUGIN_NOERR) {
                ZUVJavaScriptObjCBridge_freeStructDescription(entry, d);
                return err;
            }
            f.m_kind = kZUVJavaScriptObjCBridgeStructure;
            f.m_size = f.m_nested->m_size;
            // Continues from the inner closing brace; the loop's increment then steps over it.
            i = nestedClose;
        } else {
            const Kind k = kindOf(e[i]);
            // A pointer field ends here: it was counted as one field, but kindOf has no entry for
            // '^', so "{A=^i}" fails with ZUVPLUGIN_UNKNOWN_ERR.
            if (k.kind == kZUVJavaScriptObjCBridgeUnsupported) {
                ZUVJavaScriptObjCBridge_freeStructDescription(entry, d);
                return ZUVPLUGIN_UNKNOWN_ERR;
            }
            f.m_kind = k.kind;
            f.m_size = k.size;
        }
        offset += f.m_size;
        ++index;
    }
    d->m_size = offset;
    *out = d;
    *outClose = close;
    return ZUVPLUGIN_NOERR;
}

// A structure of "Structs": ZUVPLUGIN_NOERR with *out null when a field lacks its name or type.
ZUVErr registeredDescription(ZUVPlugInEntry *master, const zuv::Value &element, Description **out) {
    *out = nullptr;
    const zuv::Value *name = element.find("name");
    const zuv::Value *fields = element.find("fields");
    if (!element.isDictionary() || !name || !name->isString() || name->string()->empty() || !fields ||
        !fields->isArray() || fields->array()->empty())
        return ZUVPLUGIN_PARAM_ERR;
    // Keeps the byte size of the field array within 32 bits and makes the narrowing of the count
    // below lossless.
    if (fields->array()->size() > UINT32_MAX / sizeof(Field)) return ZUVPLUGIN_PARAM_ERR;
    Description *d = nullptr;
    ZUVErr err = newDescription(master, uint32_t(fields->array()->size()), &d);
    if (err != ZUVPLUGIN_NOERR) return err;
    // Each exit after the allocation goes through here, so d is released with whatever names it
    // has gained. Shared nested descriptions survive this because their m_owned is 0.
    auto fail = [&](ZUVErr code) {
        ZUVJavaScriptObjCBridge_freeStructDescription(master, d);
        return code;
    };
    if ((err = copyText(master, name->string()->data(), name->string()->size(), &d->m_name)) != ZUVPLUGIN_NOERR)
        return fail(err);
    uint32_t offset = 0;
    for (uint32_t i = 0; i < d->m_fieldCount; ++i) {
        const zuv::Value &field = (*fields->array())[i];
        const zuv::Value *fieldName = field.find("name");
        const zuv::Value *type = field.find("type");
        if (!fieldName || !fieldName->isString() || fieldName->string()->empty() || !type || !type->isString() ||
            type->string()->empty())
            return fail(ZUVPLUGIN_NOERR); // dropped
        Field &f = d->m_fields[i];
        if ((err = copyText(master, fieldName->string()->data(), fieldName->string()->size(), &f.m_name)) !=
            ZUVPLUGIN_NOERR)
            return fail(err);
        f.m_offset = offset;
        const std::string &t = *type->string();
        // A type of one character is read as an encoding letter, so a registered structure with a
        // one-character name cannot be used as a field type. Longer types are names of registered
        // structures.
        if (t.size() == 1) {
            const Kind k = kindOf(t[0]);
            if (k.kind == kZUVJavaScriptObjCBridgeUnsupported) return fail(ZUVPLUGIN_UNKNOWN_ERR);
            f.m_kind = k.kind;
            f.m_size = k.size;
        } else {
            Description *nested = nullptr;
            // Finds only structures already appended to the list. A type naming itself, a later
            // structure or a dropped one gives ZUVPLUGIN_NOT_FOUND_ERR, which ends the whole
            // registration, whereas a missing name or type drops just this structure.
            if ((err = ZUVJavaScriptObjCBridge_global_getStructDescriptionForName(master, t.c_str(), &nested)) !=
                ZUVPLUGIN_NOERR)
                return fail(err);
            f.m_kind = kZUVJavaScriptObjCBridgeStructure;
            f.m_nested = nested; // shared, not owned
            f.m_size = nested->m_size;
        }
        offset += f.m_size;
    }
    d->m_size = offset;
    *out = d;
    return ZUVPLUGIN_NOERR;
}

// Releases a description together with its names, its field array and the nested descriptions it
// owns. It tolerates partly filled records, since unset pointers are null. m_owned of d itself is
// not consulted; it matters only when d hangs in another description's field.
ZUVErr freeDescription(ZUVPlugInEntry *entry, Description *d) {
    for (uint32_t i = 0; d->m_fields && i < d->m_fieldCount; ++i) {
        Field &f = d->m_fields[i];
        if (f.m_name) ZUVPlugInEngine_memFree(entry, f.m_name);
        // Reads m_owned through the nested pointer even when the nested description is shared, so
        // a shared one must still be alive at this point.
        if (f.m_nested && f.m_nested->m_owned == 1) freeDescription(entry, f.m_nested);
    }
    if (d->m_fields) ZUVPlugInEngine_memFree(entry, d->m_fields);
    if (d->m_name) ZUVPlugInEngine_memFree(entry, d->m_name);
    std::memset(d, 0, sizeof *d);
    // The result reports this last release only; those of the parts above are not looked at.
    return ZUVPlugInEngine_memFree(entry, d);
}

// Makes a deep copy that shares no memory with the source, so it stays usable after the registered
// structures are freed. owned becomes the copy's m_owned, while each nested copy gets 1 and is
// released with its parent.
ZUVErr copyDescription(ZUVPlugInEntry *entry, const Description *from, uint8_t owned, Description **out) {
    *out = nullptr;
    Description *d = nullptr;
    // A source without a field array is copied as having no fields, whatever its count says, so
    // the loop below never indexes a null array.
    ZUVErr err = newDescription(entry, from->m_fields ? from->m_fieldCount : 0, &d);
    if (err != ZUVPLUGIN_NOERR) return err;
    d->m_size = from->m_size;
    d->m_owned = owned;
    auto fail = [&](ZUVErr code) {
        // the copies made so far are freed with it
        d->m_owned = 1;
        freeDescription(entry, d);
        return code;
    };
    if (from->m_name && (err = copyText(entry, from->m_name, std::strlen(from->m_name), &d->m_name)) != ZUVPLUGIN_NOERR)
        return fail(err);
    for (uint32_t i = 0; i < d->m_fieldCount; ++i) {
        const Field &f = from->m_fields[i];
        Field &c = d->m_fields[i];
        c.m_kind = f.m_kind;
        c.m_size = f.m_size;
        c.m_offset = f.m_offset;
        if (f.m_name && (err = copyText(entry, f.m_name, std::strlen(f.m_name), &c.m_name)) != ZUVPLUGIN_NOERR)
            return fail(err);
        // nested copies belong to the copy and go with it
        if (f.m_nested && (err = copyDescription(entry, f.m_nested, 1, &c.m_nested)) != ZUVPLUGIN_NOERR)
            return fail(err);
    }
    *out = d;
    return ZUVPLUGIN_NOERR;
}

} // namespace

namespace zuv::objcbridge {

// Turns the array into list entries in the order given, which decides what later elements may
// refer to. An error stops at that element and leaves the ones before it registered.
ZUVErr registerStructures(ZUVPlugInEntry *master, const Value &array) {
    ZUVJavaScriptObjCBridgeGlobals *globals = globalsOf(master);
    if (!globals || !array.isArray()) return ZUVPLUGIN_PARAM_ERR;
    for (const Value &element : *array.array()) {
        Description *d = nullptr;
        ZUVErr err = registeredDescription(master, element, &d);
        if (err != ZUVPLUGIN_NOERR) return err;
        if (!d) continue; // a field without name or type drops its structure
        void *record = nullptr;
        if ((err = zalloc(master, sizeof(ZUVJavaScriptObjCBridgeStructEntry), &record)) != ZUVPLUGIN_NOERR) {
            freeDescription(master, d);
            return err;
        }
        auto *structEntry = static_cast<ZUVJavaScriptObjCBridgeStructEntry *>(record);
        structEntry->m_description = d;
        const Value *creation = element.find("creationFunctionName");
        if (creation && creation->isString() &&
            (err = copyText(master, creation->string()->data(), creation->string()->size(),
                            &structEntry->m_creationFunctionName)) != ZUVPLUGIN_NOERR) {
            freeDescription(master, d);
            ZUVPlugInEngine_memFree(master, structEntry);
            return err;
        }
        // Appended last, when description and function name are complete, so the lookup never
        // meets an entry without a description. m_creationFunctionName stays null if the element
        // gives no string for it.
        xplLinkList_appendElem(&globals->m_structures, &structEntry->m_link);
    }
    return ZUVPLUGIN_NOERR;
}

void freeStructures(ZUVPlugInEntry *master) {
    ZUVJavaScriptObjCBridgeGlobals *globals = globalsOf(master);
    if (!globals) return;
    // Last first: a structure names only structures listed before it, whose descriptions it shares.
    while (globals->m_structures.m_prev) {
        // The casts between link and entry hold only while m_link is the first member of the
        // entry.
        auto *e = reinterpret_cast<ZUVJavaScriptObjCBridgeStructEntry *>(globals->m_structures.m_prev);
        xplLinkList_removeElem(&globals->m_structures, &e->m_link);
        // freeDescription reads m_owned of shared nested descriptions, so freeing from the front
        // would make it read descriptions that are already gone.
        if (e->m_description) freeDescription(master, e->m_description);
        if (e->m_creationFunctionName) ZUVPlugInEngine_memFree(master, e->m_creationFunctionName);
        ZUVPlugInEngine_memFree(master, e);
    }
}

} // namespace zuv::objcbridge

extern "C" {

// Describes a single type by its first character; what follows a plain letter is ignored. A
// structure hands its description over in m_nested, which may be a shared registered one or a new
// one, and m_owned of that description tells which.
ZUVErr ZUVJavaScriptObjCBridge_getFieldDescriptionForTypeEncoding(ZUVPlugInEntry *bridge, const char *encoding,
                                                                  ZUVJavaScriptObjCBridgeFieldDescription *outField) {
    if (!bridge || !encoding || !outField) return ZUVPLUGIN_PARAM_ERR;
    std::memset(outField, 0, sizeof *outField);
    if (encoding[0] == '{') {
        Description *d = nullptr;
        const ZUVErr err = ZUVJavaScriptObjCBridge_getStructDescriptionForObjCTypeEncoding(bridge, encoding, &d);
        if (err != ZUVPLUGIN_NOERR) return err;
        outField->m_kind = kZUVJavaScriptObjCBridgeStructure;
        outField->m_nested = d;
        outField->m_size = d->m_size;
        return ZUVPLUGIN_NOERR;
    }
    const Kind k = kindOf(encoding[0]);
    outField->m_kind = k.kind;
    outField->m_size = k.size;
    // For an unknown character the field is still filled, with the unsupported kind and size 0,
    // next to the error. Void counts as success.
    return k.kind == kZUVJavaScriptObjCBridgeUnsupported ? ZUVPLUGIN_UNKNOWN_ERR : ZUVPLUGIN_NOERR;
}

// Prefers a registered structure of the same name over one built from the encoding. With a
// registered match the body of the encoding is not compared, and the result is shared with m_owned
// 0. A built result has m_owned 1 and is the caller's to free.
ZUVErr ZUVJavaScriptObjCBridge_getStructDescriptionForObjCTypeEncoding(ZUVPlugInEntry *bridge, const char *encoding,
                                                                      Description **outDescription) {
    if (!bridge || !encoding || !outDescription || !bridge->m_master) return ZUVPLUGIN_PARAM_ERR;
    *outDescription = nullptr;
    if (encoding[0] != '{' || encoding[1] == '\0') return ZUVPLUGIN_PARAM_ERR;
    if (encoding[1] != '?') {
        const char *name = encoding + 1;
        // "{_NSRange=QQ}" is looked up as "NSRange", so a registered name has to be written
        // without leading underscores to be found here.
        while (*name == '_')
            ++name;
        const std::string key(name, std::strcspn(name, "={}"));
        const ZUVErr err = ZUVJavaScriptObjCBridge_getStructDescriptionForName(bridge, key.c_str(), outDescription);
        // Only a missing name leads on to building; success and other errors are returned as they
        // are. A bare "{Name}" therefore works when registered and is refused by build otherwise,
        // as it has no '='.
        if (err != ZUVPLUGIN_NOT_FOUND_ERR) return err;
    }
    return ZUVJavaScriptObjCBridge_createStructDescriptionWithTypeEncoding(bridge, encoding, outDescription);
}

ZUVErr ZUVJavaScriptObjCBridge_getStructDescriptionForName(ZUVPlugInEntry *entry, const char *name,
                                                           Description **outDescription) {
    if (!entry) return ZUVPLUGIN_PARAM_ERR;
    // An entry without m_master is taken to be the master itself.
    return ZUVJavaScriptObjCBridge_global_getStructDescriptionForName(entry->m_master ? entry->m_master : entry, name,
                                                                      outDescription);
}

ZUVErr ZUVJavaScriptObjCBridge_global_getStructDescriptionForName(ZUVPlugInEntry *master, const char *name,
                                                                  Description **outDescription) {
    ZUVJavaScriptObjCBridgeGlobals *globals = globalsOf(master);
    if (!globals || !name || !outDescription) return ZUVPLUGIN_PARAM_ERR;
    *outDescription = nullptr;
    // The lock covers the walk only. The description handed out is the list's own and stays valid
    // until freeStructures runs, so callers must not free it.
    ZUVErr err = zuvCSMutex_lock(&globals->m_lock);
    if (err != ZUVPLUGIN_NOERR) return err;
    for (xplLinkElem *e = globals->m_structures.m_next; e; e = e->m_next) {
        auto *entry = reinterpret_cast<ZUVJavaScriptObjCBridgeStructEntry *>(e);
        // The first match wins, so of two structures registered under one name the earlier is
        // used. strcmp makes the match case-sensitive.
        if (entry->m_description->m_name && std::strcmp(entry->m_description->m_name, name) == 0) {
            *outDescription = entry->m_description;
            break;
        }
    }
    err = zuvCSMutex_unlock(&globals->m_lock);
    if (err != ZUVPLUGIN_NOERR) return err;
    return *outDescription ? ZUVPLUGIN_NOERR : ZUVPLUGIN_NOT_FOUND_ERR;
}

ZUVErr ZUVJavaScriptObjCBridge_createStructDescriptionWithTypeEncoding(ZUVPlugInEntry *entry, const char *encoding,
                                                                      Description **outDescription) {
    if (!entry || !encoding || !outDescription) return ZUVPLUGIN_PARAM_ERR;
    *outDescription = nullptr;
    if (encoding[0] != '{') return ZUVPLUGIN_PARAM_ERR;
    size_t close = 0;
    // close is not used afterwards, so text behind the outer closing brace is ignored:
    // "{CGPoint=dd}16" gives the same result as "{CGPoint=dd}".
    return build(entry, encoding, 0, std::strlen(encoding), 0, outDescription, &close);
}

ZUVErr ZUVJavaScriptObjCBridge_copyStructDescription(ZUVPlugInEntry *entry, const Description *description,
                                                     Description **outCopy) {
    if (!entry || !description || !outCopy) return ZUVPLUGIN_PARAM_ERR;
    // The top copy gets m_owned 0: if it is placed in another description's field, it is not freed
    // along with that one and has to be released by its own call.
    return copyDescription(entry, description, 0, outCopy);
}

// Meant for built and copied descriptions. m_owned is not checked, so a registered one passed here
// would leave its list entry pointing at released memory.
ZUVErr ZUVJavaScriptObjCBridge_freeStructDescription(ZUVPlugInEntry *entry, Description *description) {
    if (!entry || !description) return ZUVPLUGIN_PARAM_ERR;
    return freeDescription(entry, description);
}

} // extern "C"
