// A script cannot make a draw read past its client arrays, and cannot keep
// the context's lock past its call: on the real script plug-in and a real
// Mesa context.
#include "plugins/ScriptedGL/tests/ScriptedGLFixture.h"

#include <chrono>
#include <future>
#include <thread>

using namespace zuv::test;

namespace {

// Clears the target to transparent black with identity matrices and every client array off.
const char *const kReset =
    "glDisableClientState(0x8074); glDisableClientState(0x8075); glDisableClientState(0x8076);"
    "glDisableClientState(0x8077); glDisableClientState(0x8079); glDisableClientState(0x8457);"
    "glDisableClientState(0x845E); glDisableVertexAttribArray(1); glBindBuffer(0x8892, 0);"
    "for (var u = 0; u < 2; ++u) { glClientActiveTexture(0x84C0 + u); glDisableClientState(0x8078); }"
    "glClientActiveTexture(0x84C0);"
    "glMatrixMode(0x1701); glLoadIdentity(); glMatrixMode(0x1700); glLoadIdentity();"
    "glClearColor(0, 0, 0, 0); glClear(0x4000); glColor4f(1, 0, 0, 1); glGetError()";

// A triangle over the whole target, red where drawn.
const char *const kTriangle = "glVertexPointer(2, 0x1406, 0, [-1, -1, 3, -1, -1, 3]); glEnableClientState(0x8074);";

// Adds a projection and a pixel count to the ready script instance, so that a test can judge a
// draw by what reached the target as well as by the error it raised.
class ArraysTest : public ReadyTest {
  protected:
    void SetUp() override {
        ReadyTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so without this check
        // the lines below would run on a fixture that is not ready.
        if (HasFatalFailure()) return;
        zuv::GLContext::Lock lock(*context);
        target->setUpProjection();
    }
    // The share of the target's pixels that are red.
    double redShare() {
        // Held only while the pixels are read; the scripts run through eval and raised outside
        // this lock.
        zuv::GLContext::Lock lock(*context);
        const std::vector<uint8_t> pixels = target->read();
        size_t red = 0;
        // Four bytes a pixel, of which only the first two are compared. The counts divide exactly
        // to 0.0 or 1.0 for an untouched or fully red target, so the tests can compare without a
        // tolerance. An empty read would give NaN, which fails either comparison.
        for (size_t i = 0; i + 3 < pixels.size(); i += 4)
            if (pixels[i] == 255 && pixels[i + 1] == 0) ++red;
        return double(red) / double(pixels.size() / 4);
    }
};

// One refused draw: setup is script that fills and enables arrays, draw is the call that reads too
// far, and array is the name the error must give. The setup is joined directly to the draw, so it
// has to end in a semicolon.
struct OutOfBounds {
    std::string setup, draw, array;
};

} // namespace

TEST_F(ArraysTest, ADrawPastAnEnabledArrayIsRefusedDrawsNothingAndLeavesTheInstanceUsable) {
    // kTriangle's six numbers, two per vertex, are elements 0 to 2. Starting at 1 with a count of
    // 3 therefore asks for element 3, one too many, and starting at -1 asks for one before the
    // block. In the colour, normal and texture coordinate cases the vertices suffice and only the
    // added array is short, so the error has to name that one.
    const OutOfBounds cases[] = {
        // the probe's own draw: one vertex, a hundred thousand read
        {"glVertexPointer(2, 0x1406, 0, [1, 2]); glEnableClientState(0x8074);", "glDrawArrays(4, 0, 100000)",
         "vertex"},
        {std::string(kTriangle), "glDrawArrays(4, 1, 3)", "vertex"},
        {std::string(kTriangle), "glDrawArrays(4, -1, 3)", "vertex"},
        {"glVertexPointer(2, 0x1406, 16, [-1, -1, 3, -1, -1, 3]); glEnableClientState(0x8074);",
         "glDrawArrays(4, 0, 3)", "vertex"},
        {"glVertexPointer(3, 0x1406, 0, [-1, -1, 0, 3, -1, 0]); glEnableClientState(0x8074);",
         "glDrawArrays(4, 0, 3)", "vertex"},
        {"glVertexPointer(2, 0x1402, 0, [0, 0, 1, 1]); glEnableClientState(0x8074);", "glDrawArrays(0, 0, 3)",
         "vertex"},
        {std::string(kTriangle).append("glColorPointer(4, 0x1406, 0, [1, 0, 0, 1]); glEnableClientState(0x8076);"),
         "glDrawArrays(4, 0, 3)", "color"},
        {std::string(kTriangle).append("glNormalPointer(0x1406, 0, [0, 0, 1]); glEnableClientState(0x8075);"),
         "glDrawArrays(4, 0, 3)", "normal"},
        {std::string(kTriangle)
             .append("glClientActiveTexture(0x84C1); glTexCoordPointer(2, 0x1406, 0, [0, 0]);"
                     "glEnableClientState(0x8078); glClientActiveTexture(0x84C0);"),
         "glDrawArrays(4, 0, 3)", "texture coordinate"},
        // arrays the script has no pointer function for: enabled, they point nowhere
        {std::string(kTriangle).append("glEnableClientState(0x8079);"), "glDrawArrays(4, 0, 3)",
         "edge flag"},
        {std::string(kTriangle).append("glEnableClientState(0x8457);"), "glDrawArrays(4, 0, 3)",
         "fog coordinate"},
        {std::string(kTriangle).append("glEnableClientState(0x845E);"), "glDrawArrays(4, 0, 3)",
         "secondary color"},
        {std::string(kTriangle).append("glEnableClientState(0x8077);"), "glDrawArrays(4, 0, 3)", "index"},
        {std::string(kTriangle).append("glEnableVertexAttribArray(1);"), "glDrawArrays(4, 0, 3)",
         "vertex attribute"},
        // a pointer given while a buffer object is bound is an offset far past that buffer
        {"var b = [0]; glGenBuffers(1, b); glBindBuffer(0x8892, b[0]);"
         "glVertexPointer(2, 0x1406, 0, [-1, -1, 3, -1, -1, 3]); glEnableClientState(0x8074);",
         "glDrawArrays(4, 0, 3)", "vertex"},
        {std::string(kTriangle), "glDrawArraysInstancedARB(4, 0, 4, 1)", "vertex"},
        {std::string(kTriangle), "glArrayElement(3)", "vertex"},
        {std::string(kTriangle), "glBegin(4); try { glArrayElement(0); glArrayElement(3); } finally { glEnd(); }",
         "vertex"},
        {std::string(kTriangle).append("glColorPointer(3, 0x1406, 0, [1, 0, 0, 1, 0, 0]);"
                                       "glEnableClientState(0x8076);"),
         "glBegin(4); try { glArrayElement(1); glArrayElement(2); } finally { glEnd(); }", "color"},
    };
    for (const OutOfBounds &c : cases) {
        SCOPED_TRACE(c.setup + " " + c.draw);
        // Turns off the arrays the previous case enabled, so that only this case's arrays can be
        // at fault. The script ends in glGetError(), so "0" also shows that no OpenGL error is
        // pending.
        ASSERT_EQ(eval(kReset), "0");
        // The error starts with the function that refused, taken from the text before the first
        // parenthesis. In the glBegin cases that is the glArrayElement inside, as glBegin itself
        // succeeds; their finally block still calls glEnd, so the next reset does not run inside a
        // primitive.
        const std::string name = c.draw.substr(0, c.draw.find('('));
        const std::string drawn = name == "glBegin" ? "glArrayElement" : name;
        EXPECT_EQ(raised(c.setup + c.draw),
                  drawn + ": GL_INVALID_OPERATION: the draw reads past the end of the " + c.array + " array");
        // Nothing may be drawn, not even the part that lies inside the array. The glBegin cases
        // get one good vertex in before the refusal, too few for a triangle.
        EXPECT_EQ(redShare(), 0.0);
        // the instance goes on: a draw inside its arrays draws
        ASSERT_EQ(eval(kReset), "0");
        // The corners (-1, -1), (3, -1) and (-1, 3) enclose the whole square from -1 to 1, so
        // every pixel turns red.
        EXPECT_EQ(raised(std::string(kTriangle) + "glDrawArrays(4, 0, 3)"), "none");
        EXPECT_EQ(redShare(), 1.0);
    }
}

TEST_F(ArraysTest, DrawsInsideTheirArraysDraw) {
    // Each draw goes up to the last element, 2, and no further, which catches a check that is one
    // too strict. A count of 0 reads nothing and must pass; the full draw after it supplies the
    // red pixels. The two instances cover the same pixels, so the share stays 1.0.
    const char *const draws[] = {
        "glDrawArrays(4, 0, 3)",
        "glDrawArrays(4, 0, 0); glDrawArrays(4, 0, 3)",
        "glDrawArraysInstancedARB(4, 0, 3, 2)",
        "glBegin(4); glArrayElement(0); glArrayElement(1); glArrayElement(2); glEnd()",
    };
    for (const char *draw : draws) {
        SCOPED_TRACE(draw);
        ASSERT_EQ(eval(kReset), "0");
        // Twelve numbers at four per colour make three elements, as many as there are vertices,
        // and all are red.
        EXPECT_EQ(raised(std::string(kTriangle) +
                         "glColorPointer(4, 0x1406, 16, [1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1]);"
                         "glEnableClientState(0x8076);" + draw),
                  "none");
        EXPECT_EQ(redShare(), 1.0);
        // Checks OpenGL's own error state as well, since raised only reports what the script
        // threw.
        EXPECT_EQ(eval("glGetError()"), "0");
    }
}

TEST_F(ArraysTest, ALockTheScriptKeepsEndsWithItsCallAndAnotherThreadTakesTheContext) {
    // The lock has to be given up both when the script returns normally and when it leaves by an
    // exception.
    for (const char *call : {"jsgl_lockContext(); 1", "jsgl_lockContext(); throw new Error('out')"}) {
        SCOPED_TRACE(call);
        // The result is ignored because the second script throws.
        eval(call);
        // Taken on another thread, because success on this one would not show that the context is
        // free for others.
        auto taken = std::async(std::launch::async, [this] {
            zuv::GLContext::Lock lock(*context);
            return true;
        });
        // The time limit turns a lock that is still held into a failed assertion at this line.
        ASSERT_EQ(taken.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_TRUE(taken.get());
    }
    // a lock the script gives back is no fault; the instance still draws
    EXPECT_EQ(eval("jsgl_lockContext(); jsgl_unlockContext(); jsgl_unlockContext(); 2"), "2");
    ASSERT_EQ(eval(kReset), "0");
    // The script's calls must also work while it holds the lock itself, and this time it gives the
    // lock back.
    EXPECT_EQ(raised(std::string("jsgl_lockContext();") + kTriangle + "glDrawArrays(4, 0, 3); jsgl_unlockContext()"),
              "none");
    EXPECT_EQ(redShare(), 1.0);
    // Cleared right before the instance is freed, so that only lines logged while freeing it are
    // counted below.
    g_logged.clear();
    ZUVPlugInEngine_freePlugInInstance(&engine.engine, gl);
    // The instance is gone, so the fixture must not keep pointing to it.
    gl = nullptr;
    size_t faults = 0;
    for (const std::string &line : g_logged)
        if (line.find("jsgl_lockContext without jsgl_unlockContext") != std::string::npos) ++faults;
    // Two scripts above kept a lock, yet freeing the instance has to report it exactly once.
    EXPECT_EQ(faults, 1u);
}
