// JSON text from a property list, in two passes: count, then write.
//
//   uint32_t length = 0;
//   zuvCSJSON_createFromPlist(plist, nullptr, &length);      // counting pass
//   char *text = malloc(length + 1), *cursor = text;
//   length = 0;
//   zuvCSJSON_createFromPlist(plist, &cursor, &length);      // writing pass
//
// Strings, numbers, arrays and dictionaries become their JSON forms;
// booleans become true and false, dates ISO 8601 text, data base64 text and
// a null (or a real that is no finite number) null, so the text is always
// valid JSON. Dictionary entries come in the dictionary's key order.
#pragma once

#include "core/plugin/ZUVPlugInErrors.h"
#include "platform/base/ZUVValueRef.h"

ZUV_EXTERN_C_BEGIN

// With a null cursor only the counter grows, by the length the writing pass
// will produce. With a cursor the text is written there followed by a zero
// byte, the cursor moves past the text and the counter grows by its length.
// ZUVPLUGIN_UNKNOWN_ERR when a string is not valid UTF-8, also inside nested
// containers (the containers are still closed).
ZUV_EXPORT ZUVErr zuvCSJSON_createFromPlist(ZUVValueRef plist, char **cursor, uint32_t *counter);

ZUV_EXTERN_C_END

#ifdef __cplusplus
#include <string_view>

// The steps of the writer, each with the same cursor and counter.
ZUVErr zuvCSJSONPrv_appendString(std::string_view text, char **cursor, uint32_t *counter);
ZUVErr zuvCSJSONPrv_convertCFStringToJSON(std::string_view string, char **cursor, uint32_t *counter);
ZUVErr zuvCSJSONPrv_convertCFNumberToJSON(const zuv::Value &number, char **cursor, uint32_t *counter);
ZUVErr zuvCSJSONPrv_convertCFArrayToJSON(const zuv::Value::Array &array, char **cursor, uint32_t *counter);
ZUVErr zuvCSJSONPrv_convertCFDictionaryToJSON(const zuv::Value::Dictionary &dictionary, char **cursor,
                                              uint32_t *counter);
ZUVErr zuvCSJSONPrv_convertCFPropertyListRefToJSON(const zuv::Value &plist, char **cursor, uint32_t *counter);
#endif
