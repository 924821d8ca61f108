// ScriptedGL on the real script plug-in and a real Mesa context: 'ogsi', the
// caches, the generated and hand-written functions, and a script graphic
// that draws into its render context.
#include "plugins/ScriptedGL/tests/ScriptedGLFixture.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <sstream>

using namespace zuv::test;

// A refused init has no side effects: no script function is defined, no user value is stored on
// the script instance and no cache block is allocated.
TEST_F(ScriptedGLTest, InitScriptWithoutAContextDefinesNothing) {
    EXPECT_EQ(initScript(nullptr), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(eval("typeof glClear + ' ' + typeof glVertexPointer + ' ' + typeof gluPerspective"),
              "undefined undefined undefined");
    uintptr_t value = 0;
    EXPECT_EQ(ZUVPlugInEngine_getPlugInUserValue(script, ZUV_FOURCC('c', 'g', 'l', 'c'), &value),
              ZUVPLUGIN_NOT_FOUND_ERR);
    EXPECT_EQ(locals()->vertexCache.buffer, nullptr);
}

TEST_F(ScriptedGLTest, TheDescriptionAndAnUnknownSelector) {
    SelectorBlock<ZUVPlugInDescription> identify;
    ASSERT_EQ(callSelector(&engine.engine, gl, kZUVPlugInSelectorIdentify, identify), ZUVPLUGIN_NOERR);
    const ZUVPlugInDescription &desc = identify.p;
    EXPECT_EQ(gl->m_desc.m_type, ZUV_FOURCC('R', 'N', 'D', 'R'));
    EXPECT_EQ(gl->m_desc.m_sub_type, ZUV_FOURCC('S', 'R', 'P', 'T'));
    EXPECT_EQ(gl->m_desc.m_locals_size, sizeof(ZUVScriptedGLLocals));
    EXPECT_STREQ(gl->m_desc.m_description, "JavaScript to OpenGL bridge");
    const uint8_t uuid[16] = {0xCE, 0xAB, 0x76, 0xB0, 0xED, 0xAF, 0x42, 0x91,
                              0x9C, 0x96, 0xB9, 0xD8, 0x53, 0x46, 0xF9, 0x90};
    EXPECT_EQ(std::memcmp(desc.m_uuid, uuid, 16), 0);
    // A selector the plug-in does not handle gets a status of its own, which callers can tell from
    // success.
    SelectorBlock<uint32_t> block;
    EXPECT_EQ(callSelector(&engine.engine, gl, ZUV_FOURCC('x', 'x', 'x', 'x'), block), ZUVPLUGIN_NO_ANSWER_ERR);
}

// Collects the names into one JavaScript array literal and checks them in a single evaluation,
// then looks at the caches and the two stored pointers.
TEST_F(ReadyTest, EveryFunctionOfTheTableAndTheListsExistsAndTheCachesStartAt1024ZeroBytes) {
    std::ifstream table(std::string(ZUV_TEST_SOURCE_DIR) + "/ScriptedGL.table");
    ASSERT_TRUE(table);
    std::string line, names;
    size_t rows = 0;
    while (std::getline(table, line)) {
        // Blank lines and lines that begin with # carry no function. Of the others only the first
        // two fields are read: the list, then the name.
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string list, name;
        fields >> list >> name;
        // Each name ends in a comma, the last one too; JavaScript ignores a single trailing comma
        // in an array literal, so no empty element arises.
        names += "'" + name + "',";
        ++rows;
    }
    // The exact count catches a row lost from the table or misread, which the name check alone
    // would miss. It has to change with the table.
    EXPECT_EQ(rows, 769u);
    for (const char *name : {"glAreTexturesResident", "glBitmap", "glClipPlane", "glColorPointer", "glFogfv",
                             "glFogiv", "glGetDoublev", "glGetFloatv", "glGetIntegerv", "glNormalPointer",
                             "glShaderSource", "glTexCoordPointer", "glVertexPointer", "glTexImage2D", "glMap2d",
                             "gluPerspective", "gluLookAt", "glutSolidCube", "glutWireCube", "glutSolidSphere",
                             "glutWireSphere"})
        names += "'" + std::string(name) + "',";
    // The filter keeps the names that are not functions, so a failure prints just those. Passing
    // this as the second argument makes this[n] look in the global object inside the callback.
    EXPECT_EQ(eval("[" + names + "].filter(function(n) { return typeof this[n] != 'function'; }, this).join(' ')"),
              "");
    for (const ZUVScriptedGLCache *cache :
         {&locals()->vertexCache, &locals()->normalCache, &locals()->colorCache, &locals()->texCoordCache}) {
        ASSERT_NE(cache->buffer, nullptr);
        EXPECT_EQ(cache->capacity, 1024u);
        EXPECT_TRUE(allZero(cache->buffer, 1024));
    }
    uintptr_t value = 0;
    // The user values are plain integers, so the context and the plug-in instance are compared by
    // address.
    ASSERT_EQ(ZUVPlugInEngine_getPlugInUserValue(script, ZUV_FOURCC('c', 'g', 'l', 'c'), &value), ZUVPLUGIN_NOERR);
    EXPECT_EQ(value, uintptr_t(context.get()));
    ASSERT_EQ(ZUVPlugInEngine_getPlugInUserValue(script, ZUV_FOURCC('o', 'g', 'l', 'p'), &value), ZUVPLUGIN_NOERR);
    EXPECT_EQ(value, uintptr_t(gl));
}

TEST_F(ReadyTest, ACacheGrowsToExactlyTheSizeAskedForAndFreesItsOldBlock) {
    // Kept for comparing addresses and for the memFree call below; it must not be read once the
    // cache has grown.
    void *const first = locals()->vertexCache.buffer;
    // 2 components x 125 elements x 4 bytes: 1000 bytes fit the first block
    EXPECT_EQ(eval("var v = []; for (var i = 0; i < 125; ++i) v.push(i); glVertexPointer(2, 0x1406, 0, v)"), "true");
    EXPECT_EQ(locals()->vertexCache.buffer, first);
    EXPECT_EQ(locals()->vertexCache.capacity, 1024u);
    // 4 x 125 x 4 = 2000 bytes: a new block of exactly that size, zero beyond the values
    EXPECT_EQ(eval("glVertexPointer(4, 0x1406, 0, v)"), "true");
    void *const second = locals()->vertexCache.buffer;
    EXPECT_NE(second, first);
    EXPECT_EQ(locals()->vertexCache.capacity, 2000u);
    const auto *floats = static_cast<const float *>(second);
    EXPECT_EQ(floats[0], 0.0f);
    EXPECT_EQ(floats[124], 124.0f);
    // 125 floats take 500 of the 2000 bytes, so the remaining 1500 are checked. Stale or
    // uninitialised bytes there would show.
    EXPECT_TRUE(allZero(floats + 125, 2000 - 125 * sizeof(float)));
    EXPECT_EQ(ZUVPlugInEngine_memFree(gl, first), ZUVPLUGIN_MEM_NOT_MANAGED_ERR) << "the old block was freed";
    // an unsigned-byte vertex array is refused without a message and leaves the cache alone
    EXPECT_EQ(raised("glVertexPointer(3, 0x1401, 0, [1, 2, 3])"), "<error>");
    EXPECT_EQ(g_lastError, "");
    EXPECT_EQ(locals()->vertexCache.buffer, second);
}

TEST_F(ReadyTest, LogErrorNamesTheOpenGLError) {
    // RTLD_NOLOAD yields a handle only if the library is already loaded, so the test calls into
    // the very copy the engine runs. The handle still counts as a reference and needs its dlclose.
    void *bundle = dlopen((engine.folder.path() + "/ScriptedGL.bundle/Contents/Linux/ScriptedGL.so").c_str(),
                          RTLD_LAZY | RTLD_NOLOAD);
    ASSERT_NE(bundle, nullptr);
    // decltype takes the function's type without using its address, so the test needs no link to
    // the symbol and dlsym supplies the real one.
    auto logError = reinterpret_cast<decltype(&zuvScriptedGL_logError)>(dlsym(bundle, "zuvScriptedGL_logError"));
    ASSERT_NE(logError, nullptr);
    EXPECT_EQ(logError(gl, 0x0505, "here", 12), ZUVPLUGIN_NOERR);
    // A code without a name in the function's list is still logged, as UNKNOWN with its four hex
    // digits.
    EXPECT_EQ(logError(gl, 0x0507, "there", 3), ZUVPLUGIN_NOERR);
    dlclose(bundle);
    ASSERT_EQ(g_logged.size(), 2u);
    EXPECT_EQ(g_logged[0], "3:ScriptedGL error 0505 (GL_OUT_OF_MEMORY) in here (12)");
    EXPECT_EQ(g_logged[1], "3:ScriptedGL error 0507 (UNKNOWN) in there (3)");
}

// ---- the generated functions -----------------------------------------------------------------

TEST_F(ReadyTest, VectorsConvertAndRefuseArraysOfTheWrongSize) {
    EXPECT_EQ(eval("glColor3fv([0.25, 0.5, 1])"), "true");
    // 0x0B00 is GL_CURRENT_COLOR. glColor3fv sets alpha to 1, hence the fourth value, and 0.25 and
    // 0.5 are exact in a float, so the text comparison is reliable.
    EXPECT_EQ(eval("var c = [0, 0, 0, 0]; c.m_out_count = 4; glGetFloatv(0x0B00, c); c.join(',')"), "0.25,0.5,1,1");
    // A surplus element is refused rather than dropped, and an integer vector refuses a fraction
    // rather than rounding it. null and undefined fail in the same way as a bad array.
    EXPECT_EQ(raised("glColor3fv([1, 2, 3, 4])"), "error while converting values");
    EXPECT_EQ(raised("glColor3iv([1.5, 0, 0])"), "error while converting values");
    EXPECT_EQ(raised("glColor3fv(null)"), "error while converting values");
    EXPECT_EQ(raised("glColor3fv(undefined)"), "error while converting values");
}

TEST_F(ReadyTest, MissingArgumentsFailWithTheEnginesErrorAndSurplusOnesAreIgnored) {
    const std::string missing = raised("glClear()");
    // Only part of the message is compared, so text the engine puts around it does not matter.
    EXPECT_NE(missing.find("glClear: At least 1 argument required"), std::string::npos) << missing;
    EXPECT_EQ(eval("glClear(0x4000, 'surplus')"), "true");
    // 0x0B71 is GL_DEPTH_TEST. A GLboolean reaches the script as the number 0 or 1, not as true or
    // false.
    EXPECT_EQ(eval("typeof glIsEnabled(0x0B71) + ':' + glIsEnabled(0x0B71)"), "number:0");
    EXPECT_EQ(eval("glEnable(0x0B71); glIsEnabled(0x0B71)"), "1");
    EXPECT_EQ(eval("typeof glGetError()"), "number");
    EXPECT_EQ(eval("typeof glGetString(0x1F00)"), "string");
}

TEST_F(ReadyTest, NameListsAreWrittenAndReadBack) {
    // The empty array grows to the two names written. OpenGL does not hand out 0 as a texture
    // name, so t[0] > 0 shows that a real one arrived.
    EXPECT_EQ(eval("var t = []; glGenTextures(2, t); t.length + ':' + (t[0] > 0) + ':' + (t[1] != t[0])"),
              "2:true:true");
    // A generated name counts as a texture only after its first bind, so glIsTexture would return
    // 0 without the glBindTexture before it.
    EXPECT_EQ(eval("glBindTexture(0x0DE1, t[0]); glIsTexture(t[0])"), "1");
    EXPECT_EQ(eval("glDeleteTextures(2, t)"), "true");
    EXPECT_EQ(eval("glIsTexture(t[0])"), "0");
    // Deleting the textures leaves the script's array as it was, so t still holds two elements
    // against a count of 1.
    EXPECT_EQ(raised("glDeleteTextures(1, t)"), "error while converting values") << "more names than n";
    EXPECT_EQ(raised("glGenTextures(70000, [])"), "error while converting values");
}

TEST_F(ReadyTest, UniformCountsReadThatManyVectorsAndMatrices) {
    // Location -1 names no uniform, so only the argument conversion is under test. Two vectors of
    // four take exactly 8 numbers, and a ninth is an error.
    EXPECT_EQ(eval("glUniform4fv(-1, 2, [1, 2, 3, 4, 5, 6, 7, 8])"), "true");
    EXPECT_EQ(raised("glUniform4fv(-1, 2, [1, 2, 3, 4, 5, 6, 7, 8, 9])"), "error while converting values");
    // A 2 x 2 matrix takes four numbers: two matrices need 8, and one matrix refuses a fifth.
    EXPECT_EQ(eval("glUniformMatrix2fv(-1, 2, false, [1, 0, 0, 1, 1, 0, 0, 1])"), "true");
    EXPECT_EQ(raised("glUniformMatrix2fv(-1, 1, false, [1, 0, 0, 1, 1])"), "error while converting values");
    EXPECT_EQ(raised("glUniform1iv(-1, 70000, [])"), "error while converting values");
}

TEST_F(ReadyTest, ParameterNamesOutsideTheTableFailWithoutAMessage) {
    // The parameter name decides how many values are read: 0x1204 is GL_SPOT_DIRECTION with three.
    // 0x1210 is no light parameter, so there is no count to convert by.
    EXPECT_EQ(eval("glLightfv(0x4000, 0x1204, [0, 0, -1])"), "true");
    EXPECT_EQ(raised("glLightfv(0x4000, 0x1210, [1])"), "<error>");
    EXPECT_EQ(g_lastError, "");
    // Sets GL_TEXTURE_MIN_FILTER to GL_NEAREST and reads it back; 0x2600 is 9728 in decimal.
    EXPECT_EQ(eval("glTexParameteri(0x0DE1, 0x2801, 0x2600); var p = [0]; glGetTexParameteriv(0x0DE1, 0x2801, p); p[0]"),
              "9728");
    // 0x8067 is GL_TEXTURE_RESIDENT, which can be queried but not set: the getter accepts the name
    // and the setter refuses it.
    EXPECT_EQ(eval("glGetTexParameteriv(0x0DE1, 0x8067, p)"), "true");
    EXPECT_EQ(raised("glTexParameteriv(0x0DE1, 0x8067, [1])"), "<error>");
}

TEST_F(ReadyTest, CallListsReadTwoBytesPerNameAndRefuseDoubles) {
    // 0x1407 is GL_2_BYTES, where a name is the first byte times 256 plus the second: 1 * 256 + 2
    // = 258. Three names run the list three times, each moving x by 1, and m[12] is the x
    // translation of the column-major matrix, so it reads 3.
    EXPECT_EQ(eval("glNewList(258, 0x1300); glTranslatef(1, 0, 0); glEndList(); glMatrixMode(0x1700); glLoadIdentity();"
                   "glCallLists(3, 0x1407, [1, 2, 1, 2, 1, 2]); var m = new Array(16).fill(0); m.m_out_count = 16;"
                   "glGetFloatv(0x0BA6, m); m[12]"),
              "3");
    // Three names take six bytes, so the seventh element is refused. 0x140A is GL_DOUBLE, which is
    // no type for list names.
    EXPECT_EQ(raised("glCallLists(3, 0x1407, [1, 2, 1, 2, 1, 2, 1])"), "<error>");
    EXPECT_EQ(raised("glCallLists(1, 0x140A, [1])"), "<error>");
    EXPECT_EQ(g_lastError, "");
}

TEST_F(ReadyTest, GluPerspectiveLoadsTheFrustumAndTheCubeDraws) {
    EXPECT_EQ(eval("glMatrixMode(0x1701); glLoadIdentity(); gluPerspective(45, 16 / 9, 1, 100)"), "0");
    // The matrix comes back as comma-separated text and is split into numbers here, since eval
    // hands results over as strings.
    const std::string m = eval("var m = new Array(16).fill(0); m.m_out_count = 16; glGetDoublev(0x0BA7, m); m.join(',')");
    std::vector<double> values;
    std::istringstream in(m);
    for (std::string v; std::getline(in, v, ',');) values.push_back(std::stod(v));
    ASSERT_EQ(values.size(), 16u) << m;
    // With the near plane at 1, half the frustum's height is tan(22.5 degrees), about 0.4142, and
    // half its width is 16/9 of that, about 0.7364. The constant is pi rounded to a float.
    const double ymax = std::tan(45 * double(3.1415927410125732) / 360), xmax = ymax * 16 / 9;
    EXPECT_NEAR(values[0], 1 / xmax, 1e-6);
    EXPECT_NEAR(values[5], 1 / ymax, 1e-6);
    // For near 1 and far 100 the depth terms are -(100 + 1) / (100 - 1) and -2 * 100 * 1 / (100 -
    // 1).
    EXPECT_NEAR(values[10], -101.0 / 99, 1e-6);
    EXPECT_NEAR(values[11], -1, 1e-9);
    EXPECT_NEAR(values[14], -200.0 / 99, 1e-6);
    EXPECT_EQ(eval("glutSolidCube(2) + ':' + glutWireSphere(1, 8, 8) + ':' + glGetError()"), "0:0:0");
    // Eye and centre coincide, so there is no viewing direction to normalise; the first three
    // columns must come out as zeros, not NaN. Filling the array with 9 beforehand proves that the
    // zeros were written.
    EXPECT_EQ(eval("glMatrixMode(0x1700); glLoadIdentity(); gluLookAt(0, 0, 0, 0, 0, 0, 0, 1, 0); "
                   "var l = new Array(16).fill(9); l.m_out_count = 16; glGetFloatv(0x0BA6, l); l.slice(0, 12).join(',')"),
              "0,0,0,0,0,0,0,0,0,0,0,0");
}

TEST_F(ReadyTest, AFunctionThisOpenGLLacksRaisesNotAvailable) {
    // The names are defined in the script even where OpenGL has no such entry point, so the
    // failure comes at the call, with a message that names the function.
    EXPECT_EQ(raised("glSwapAPPLE()"), "glSwapAPPLE is not available in this OpenGL");
    EXPECT_EQ(raised("glGenFencesAPPLE(1, [])"), "glGenFencesAPPLE is not available in this OpenGL");
}

// ---- the hand-written functions --------------------------------------------------------------

TEST_F(ReadyTest, PointerFunctionsCheckTheirComponentCounts) {
    // Each count lies just outside what OpenGL allows: 2 to 4 for vertices, 3 or 4 for colours, 1
    // to 4 for texture coordinates. The message repeats the offending number.
    EXPECT_EQ(raised("glVertexPointer(1, 0x1406, 0, [1])"), "illegal # of vertex coordinates: 1");
    EXPECT_EQ(raised("glColorPointer(2, 0x1406, 0, [1])"), "illegal # of color components: 2");
    EXPECT_EQ(raised("glTexCoordPointer(5, 0x1406, 0, [1])"), "illegal # of coordinates: 5");
    // A null array fails in conversion, while absent arguments fail earlier and with another
    // message.
    EXPECT_EQ(raised("glVertexPointer(3, 0x1406, 0, null)"), "error while converting values");
    EXPECT_EQ(raised("glVertexPointer(3)"), "error retrieving arguments");
    EXPECT_EQ(eval("glVertexPointer(3, 0x1406, 0, [1, 2, 3, 4, 5, 6, 7, 8, 9])"), "true");
    const auto *floats = static_cast<const float *>(locals()->vertexCache.buffer);
    EXPECT_EQ(floats[8], 9.0f);
}

TEST_F(ReadyTest, StateQueriesWriteTheCountTheArrayAsksFor) {
    // The script states how many values it wants in the array's m_out_count property. The 7s would
    // show through wherever a value was not written.
    EXPECT_EQ(eval("glMatrixMode(0x1700); glLoadIdentity(); var m = new Array(16).fill(7); m.m_out_count = 16;"
                   "glGetFloatv(0x0BA6, m); m.join(',')"),
              "1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1");
    EXPECT_EQ(raised("glGetFloatv(0x0BA6, [])"), "glGetFloatv: 'm_out_count' property missing");
    // 65 is one more than the largest count accepted; the last query of this test uses 64 itself.
    EXPECT_EQ(raised("var a = []; a.m_out_count = 65; glGetFloatv(0x0BA6, a)"),
              "glGetFloatv: 'm_out_count' property value invalid: 65");
    // A count of 0 is valid and writes nothing, so the element keeps its 5.
    EXPECT_EQ(eval("var z = [5]; z.m_out_count = 0; glGetIntegerv(0x0BA6, z); z[0]"), "5");
    // a list-valued name longer than 64 values is served from a buffer of its own size
    EXPECT_EQ(eval("var f = []; f.m_out_count = 64; glGetIntegerv(0x86A3, f)"), "true");
}

TEST_F(ReadyTest, FogTakesItsShapeFromTheParameterName) {
    // 0x8450 is GL_FOG_COORDINATE_SOURCE and takes a single number, not an array. Its value 0x8451
    // reads back as 33873; the float variant refuses the name and reports it in decimal, 33872.
    EXPECT_EQ(eval("glFogiv(0x8450, 0x8451)"), "true");
    EXPECT_EQ(eval("var s = [0]; s.m_out_count = 1; glGetIntegerv(0x8450, s); s[0]"), "33873");
    EXPECT_EQ(raised("glFogfv(0x8450, 0x8451)"), "bad pname parameter: 33872");
    // 0.35 has no exact float, so the value read back is rounded to two places before the
    // comparison.
    EXPECT_EQ(eval("glFogfv(0x0B62, 0.35); var d = [0]; d.m_out_count = 1; glGetFloatv(0x0B62, d); d[0].toFixed(2)"),
              "0.35");
    EXPECT_EQ(eval("glFogfv(0x0B66, [1, 0.5, 0, 1]); var c = [0,0,0,0]; c.m_out_count = 4; glGetFloatv(0x0B66, c);"
                   "c.join(',')"),
              "1,0.5,0,1");
    // The fog colour takes four values. Five give a message of their own, whereas null fails in
    // the general conversion.
    EXPECT_EQ(raised("glFogfv(0x0B66, [1, 2, 3, 4, 5])"), "error retrieving fog color values");
    EXPECT_EQ(raised("glFogfv()"), "error retrieving pname");
    EXPECT_EQ(raised("glFogfv(0x0B66, null)"), "error while converting values");
}

TEST_F(ReadyTest, ClipPlaneBitmapAndResidence) {
    EXPECT_EQ(eval("glClipPlane(0x3000, [1, 0, 0, 0])"), "0");
    EXPECT_EQ(raised("glClipPlane(0x3000, [1, 0, 0, 0, 0])"), "error retrieving equation array");
    // glBitmap moves the raster position by its xmove argument after drawing, so an x of 8 shows
    // that the call reached OpenGL.
    EXPECT_EQ(eval("glRasterPos2f(0, 0); glBitmap(8, 2, 0, 0, 8, 0, [255, 255]); var r = [0,0,0,0];"
                   "r.m_out_count = 4; glGetFloatv(0x0B07, r); r[0]"),
              "8");
    // At one bit per pixel a row takes 12500 bytes and the whole bitmap 1.25 billion; the request
    // ends in an error, although the array is empty.
    EXPECT_EQ(raised("glBitmap(100000, 100000, 0, 0, 0, 0, [])"), "error allocating bitmap");
    // When all the textures are resident, OpenGL returns true and leaves the residence array
    // untouched, so the 7 has to survive.
    EXPECT_EQ(eval("var t = []; glGenTextures(1, t); glBindTexture(0x0DE1, t[0]); var res = [7];"
                   "glAreTexturesResident(1, t, res) + ':' + res[0]"),
              "1:7");
}

TEST_F(ReadyTest, TexImage2DTakesPixelsOnlyFromABufferThatCoversThem) {
    // The number 0 stands for a null pointer: OpenGL reserves the storage and reads no pixels.
    EXPECT_EQ(eval("glTexImage2D(0x0DE1, 0, 0x1908, 4, 4, 0, 0x1908, 0x1401, 0)"), "true");
    // 4 x 4 pixels of four bytes need 64 bytes, and 2 x 2 need 16. Both buffers fit exactly, and
    // the 63 bytes tried below are one short.
    EXPECT_EQ(eval("glTexImage2D(0x0DE1, 0, 0x1908, 4, 4, 0, 0x1908, 0x1401, new Uint8Array(64))"), "true");
    EXPECT_EQ(eval("glTexImage2D(0x0DE1, 0, 0x1908, 2, 2, 0, 0x1908, 0x1401, new ArrayBuffer(16))"), "true");
    EXPECT_EQ(raised("glTexImage2D(0x0DE1, 0, 0x1908, 4, 4, 0, 0x1908, 0x1401, new Uint8Array(63))"),
              "error retrieving arguments");
    // A number other than 0 would act as a raw memory address, so it is refused, as is an ordinary
    // array, which has no byte buffer behind it.
    EXPECT_EQ(raised("glTexImage2D(0x0DE1, 0, 0x1908, 4, 4, 0, 0x1908, 0x1401, 140737488355328)"),
              "error retrieving arguments");
    EXPECT_EQ(raised("glTexImage2D(0x0DE1, 0, 0x1908, 4, 4, 0, 0x1908, 0x1401, [1, 2, 3])"),
              "error retrieving arguments");
    EXPECT_EQ(eval("glGetError()"), "0");
}

TEST_F(ReadyTest, Map2dCopiesItsPointsAndLeavesTheVertexArrayAlone) {
    EXPECT_EQ(eval("glVertexPointer(3, 0x1406, 0, [1, 2, 3])"), "true");
    const auto *floats = static_cast<const float *>(locals()->vertexCache.buffer);
    // 0x0DB7 is GL_MAP2_VERTEX_3: 4 x 4 control points of three coordinates are 48 numbers, with
    // strides of 3 within a row and 12 between rows.
    EXPECT_EQ(eval("var p = []; for (var i = 0; i < 48; ++i) p.push(i); glMap2d(0x0DB7, 0, 1, 3, 4, 0, 1, 12, 4, p)"),
              "true");
    EXPECT_EQ(floats[0], 1.0f) << "the map's points do not overwrite the vertices";
    // 0x0DB9 is one past GL_MAP2_VERTEX_4 and no evaluator target. OpenGL would record an error
    // for it, so the 0 from glGetError shows that the call was stopped before.
    EXPECT_EQ(raised("glMap2d(0x0DB9, 0, 1, 3, 4, 0, 1, 12, 4, p)"), "<error>");
    EXPECT_EQ(eval("glGetError()"), "0");
}

TEST_F(ReadyTest, ShaderSourceLeavesNoErrorPending) {
    // A failed compile shows in the shader's compile status and not in glGetError, so this covers
    // the sequence of calls and not the shader's text.
    EXPECT_EQ(eval("var s = glCreateShader(0x8B31); glShaderSource(s, 'void main() { gl_Position = vec4(0); }');"
                   "glCompileShader(s); glGetError()"),
              "0");
}

TEST_F(ReadyTest, FreeingTheInstanceReleasesTheClientArraysAndTheCaches) {
    // After this, OpenGL holds pointers to a vertex array and a selection buffer. If the instance
    // went away without resetting the vertex array, a later draw in the same context would read
    // freed memory.
    EXPECT_EQ(eval("glEnableClientState(0x8074); glVertexPointer(3, 0x1406, 0, [1, 2, 3]);"
                   "var sel = []; glSelectBuffer(16, sel); sel.length"),
              "16");
    ASSERT_EQ(ZUVPlugInEngine_freePlugInInstance(&engine.engine, gl), ZUVPLUGIN_NOERR);
    // The handle is dead after the free; clearing it keeps later code from using it.
    gl = nullptr;
    zuv::GLContext::Lock lock(*context);
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
    // Starts as a non-null value, so the null seen below must have been written by glGetPointerv.
    void *pointer = reinterpret_cast<void *>(1);
    glGetPointerv(GL_VERTEX_ARRAY_POINTER, &pointer);
    EXPECT_EQ(pointer, nullptr);
}

// ---- time limits -----------------------------------------------------------------------------

// A script that loops on GL calls has the driver's threads do its work while its own thread
// waits in glFinish: its limit still ends it in real time, within a frame.
TEST_F(ReadyTest, ARunawayThatLoopsOnGLCallsEndsAtItsLimitInRealTime) {
    // Both are in milliseconds; 40 is one frame at 25 frames per second.
    constexpr int64_t kLimit = 400, kFrame = 40;
    {
        zuv::GLContext::Lock lock(*context);
        // The old target goes before the new one is made. A plain assignment would build the new
        // target first, and the old one's destructor would then unbind the framebuffer just set
        // up.
        target.reset(); // it unbinds its framebuffer
        target = std::make_unique<GLTarget>(1920, 1080);
    }
    ASSERT_EQ(ZUVJavaScript_setTimeLimit(script, uint32_t(kLimit)), ZUVPLUGIN_NOERR);
    struct Case {
        const char *name, *loop;
        uint8_t red, green; // what the loop leaves in the frame
    };
    // The single triangle (-1,-1), (3,-1), (-1,3) covers the whole clip square, so the draw case
    // fills every pixel, as the clear case does. The two leave different colours, so the second
    // cannot pass on the first one's pixels.
    const Case cases[] = {
        {"clear", "glClearColor(0, 1, 0, 1);\nfor (;;) { glClear(0x4000); glFinish(); }", 0, 255},
        {"draw",
         "glMatrixMode(0x1701); glLoadIdentity(); glMatrixMode(0x1700); glLoadIdentity(); glColor3f(1, 0, 0);\n"
         "glVertexPointer(2, 0x1406, 0, [-1, -1, 3, -1, -1, 3]); glEnableClientState(0x8074);\n"
         "for (;;) { glDrawArrays(4, 0, 3); glFinish(); }",
         255, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = std::string("glViewport(0, 0, 1920, 1080);\n") + c.loop;
        // Emptied for each case, so a message left by the case before cannot satisfy the check.
        g_lastError.clear();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(ZUVJavaScript_evaluateScript2(script, text.c_str(), 0, "loop.js", 1, nullptr),
                  ZUVPLUGIN_SCRIPT_ENGINE_EVALUATE_ERR);
        const int64_t took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(g_lastError, "Script ran longer than 400 ms");
        // The script may end neither early nor late: between 400 and 440 ms, plus the margin
        // allowed for sanitizer builds.
        EXPECT_GE(took, kLimit);
        EXPECT_LT(took, kLimit + kFrame + zuv::test::kSanitizerMargin.count())
            << "the loop ran on past its limit";
        // Reading the target needs the context locked again; the script ran without this lock
        // being held here.
        zuv::GLContext::Lock lock(*context);
        const std::vector<uint8_t> pixels = target->read();
        // Four bytes per pixel: row 540, column 960 starts at byte (540 * 1920 + 960) * 4 =
        // 4151040.
        const uint8_t *centre = &pixels[(size_t(540) * 1920 + 960) * 4];
        EXPECT_EQ(centre[0], c.red);
        EXPECT_EQ(centre[1], c.green);
    }
    // The instance must stay usable after a script was cut off, and the vertex array that the draw
    // loop enabled is switched off again.
    EXPECT_EQ(eval("glDisableClientState(0x8074); 6 * 7"), "42");
}

// ---- end to end ------------------------------------------------------------------------------

TEST_F(ScriptedGLTest, AScriptGraphicDrawsARedQuadIntoItsRenderContext) {
    TestRenderContext renderContext{TestRenderContext::Options{ZUVPixelFormat_BGRA, 0, 0, true}};
    ASSERT_TRUE(renderContext.hasGL()) << renderContext.glError();
    TempFolder scripts;
    const std::string folder = scripts.file("red.jscomposition");
    ::mkdir(folder.c_str(), 0755);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the graphic loads it.
    std::ofstream(folder + "/composition.js")
        << "function render(p) {\n"
           "  glClearColor(0, 0, 0, 1); glClear(0x4000);\n"
           "  glMatrixMode(0x1701); glLoadIdentity(); glOrtho(-1, 1, -1, 1, -1, 1);\n"
           "  glMatrixMode(0x1700); glLoadIdentity();\n"
           "  glColor3f(1, 0, 0);\n"
           "  glBegin(7); glVertex2f(-0.5, -0.5); glVertex2f(0.5, -0.5); glVertex2f(0.5, 0.5); glVertex2f(-0.5, 0.5);"
           " glEnd();\n"
           "}\n";
    auto graphic = std::make_unique<ZUVScriptGraphic>(folder, &renderContext, &engine.engine);
    ASSERT_NE(graphic->scriptInstance(), nullptr);
    // The test makes OpenGL calls of its own from here on, so it holds the context until the
    // graphic is gone. The inner block makes the target's destructor run under the lock as well.
    renderContext.lock();
    {
        GLTarget target(32, 32);
        glViewport(0, 0, 32, 32);
        ZUVFrame frame(32, 32, zuv::Value(), nullptr);
        frame.renderAttributes()["firstField"] = zuv::Value(true);
        graphic->renderForFramerate(0, &frame, 0);
        const std::vector<uint8_t> pixels = target.read();
        // The quad spans -0.5 to 0.5 of a 32-pixel viewport, so pixels 8 to 23 each way: (16, 16)
        // lies inside it and (1, 1) outside.
        const auto at = [&](int x, int y) { return &pixels[size_t(y * 32 + x) * 4]; };
        EXPECT_EQ(at(16, 16)[0], 255);
        EXPECT_EQ(at(16, 16)[1], 0);
        EXPECT_EQ(at(16, 16)[2], 0);
        EXPECT_EQ(at(1, 1)[0], 0) << "outside the quad the clear colour stays";
    }
    // The graphic is destroyed while the context is still locked, and before the render context it
    // points to.
    graphic.reset();
    renderContext.unlock();
}
