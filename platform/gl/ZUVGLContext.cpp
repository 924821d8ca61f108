/*
 * Creates OpenGL contexts without a window and shares them between threads under a re-entrant lock
 * that also makes the context current. Each thread keeps a list of the contexts it holds; locking
 * a second one displaces the first, and unlocking makes the last remaining one current again. A
 * LendScope hands the calling thread's contexts to one borrower thread and takes them back when it
 * ends. The owner, depth and reservation change under the context's mutex, and changed_ wakes the
 * waiting threads.
 */
#include "platform/gl/ZUVGLContext.h"

#define EGL_EGLEXT_PROTOTYPES
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>

#include <sstream>

namespace zuv {

namespace {
std::string glString(GLenum name) {
    const GLubyte *text = glGetString(name);
    return text ? reinterpret_cast<const char *>(text) : "";
}

// The surfaceless display, initialised once for the process.
EGLDisplay surfacelessDisplay(std::string *error) {
    // A failed initialisation is remembered as well: later calls do not retry, but each still
    // fills in its own error text.
    static EGLDisplay display = [] {
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        EGLDisplay d = getPlatformDisplay
                           ? getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr)
                           : EGL_NO_DISPLAY;
        if (d != EGL_NO_DISPLAY && !eglInitialize(d, nullptr, nullptr)) d = EGL_NO_DISPLAY;
        return d;
    }();
    if (display == EGL_NO_DISPLAY && error) *error = "no surfaceless EGL display";
    return display;
}
} // namespace

std::shared_ptr<GLContext> GLContext::create(std::string *error, GLContext *shareWith) {
    EGLDisplay display = surfacelessDisplay(error);
    if (display == EGL_NO_DISPLAY) return nullptr;
    auto fail = [&](const char *what) -> std::shared_ptr<GLContext> {
        if (error) {
            std::ostringstream text;
            text << what << " (EGL error 0x" << std::hex << eglGetError() << ")";
            *error = text.str();
        }
        return nullptr;
    };
    if (!eglBindAPI(EGL_OPENGL_API)) return fail("EGL offers no desktop OpenGL");
    const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count < 1)
        return fail("no EGL configuration for OpenGL");
    const EGLint contextAttributes[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                        EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
    EGLContext context = eglCreateContext(display, config, shareWith ? shareWith->context_ : EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT) return fail("no OpenGL context");

    std::shared_ptr<GLContext> out(new GLContext);
    out->display_ = display;
    out->context_ = context;
    // Declared after out and so destroyed before it: on the failure path below, the lock is gone
    // before the context is destroyed.
    Lock lock(*out);
    // lock() returns nothing, so a failed eglMakeCurrent shows up here, through current_. The GL
    // queries below need a current context.
    if (!out->isLockedByCurrentThread()) return fail("the context cannot be made current");
    out->vendor_ = glString(GL_VENDOR);
    out->renderer_ = glString(GL_RENDERER);
    out->version_ = glString(GL_VERSION);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &out->driverMaxTextureSize_);
    GLint extensions = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &extensions);
    auto getStringi = reinterpret_cast<const GLubyte *(*)(GLenum, GLuint)>(eglGetProcAddress("glGetStringi"));
    for (GLint i = 0; getStringi && i < extensions; ++i)
        out->extensions_ += std::string(" ") + reinterpret_cast<const char *>(getStringi(GL_EXTENSIONS, GLuint(i)));
    // With this space every name has one on both sides, which hasExtension relies on to match
    // whole names: "GL_EXT_texture" is not found in " GL_EXT_texture3D ".
    out->extensions_ += " ";
    return out;
}

GLContext::~GLContext() {
    // The display stays initialised, as it is shared by the whole process.
    if (context_) eglDestroyContext(display_, context_);
}

namespace {
// The contexts the calling thread holds, for lending them.
thread_local std::vector<GLContext *> heldContexts;

void forget(GLContext *context) {
    auto &held = heldContexts;
    for (auto it = held.begin(); it != held.end(); ++it)
        if (*it == context) {
            held.erase(it);
            return;
        }
}
} // namespace

bool GLContext::makeCurrent() {
    current_ = eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_);
    return current_;
}

void GLContext::releaseCurrent() {
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    current_ = false;
}

// Re-entrant: a second lock by the owner raises the depth to 2 and needs two unlocks. Other
// threads wait until there is no owner and no reservation for somebody else; a default thread id
// stands for none.
void GLContext::lock() {
    const std::thread::id me = std::this_thread::get_id();
    std::unique_lock lock(mutex_);
    if (owner_ == me && depth_ > 0) {
        ++depth_;
        return;
    }
    changed_.wait(lock, [&] {
        return owner_ == std::thread::id() && (reservedFor_ == std::thread::id() || reservedFor_ == me);
    });
    owner_ = me;
    depth_ = 1;
    // A context this thread holds already stops being current until this one is unlocked.
    if (!heldContexts.empty()) heldContexts.back()->current_ = false;
    makeCurrent();
    heldContexts.push_back(this);
}

void GLContext::unlock() {
    std::unique_lock lock(mutex_);
    // An unlock by a thread that is not the owner does nothing.
    if (owner_ != std::this_thread::get_id() || depth_ == 0) return;
    if (--depth_ > 0) return;
    // Released before the owner is cleared, because EGL refuses a context that is still current on
    // another thread.
    releaseCurrent();
    owner_ = std::thread::id();
    // Must come before the last held context is made current below, or this one could be picked
    // again.
    forget(this);
    lock.unlock();
    changed_.notify_all();
    // The context the thread locked before this one is current again.
    if (!heldContexts.empty()) heldContexts.back()->makeCurrent();
}

// False for a held context while another one is locked on top of it, since current_ is then
// cleared.
bool GLContext::isLockedByCurrentThread() const {
    return depth_ > 0 && current_ && owner_ == std::this_thread::get_id();
}

GLContext::LendScope::LendScope(std::thread::id borrower) {
    // A copy, because forget() erases from heldContexts inside the loop.
    const std::vector<GLContext *> held = heldContexts;
    for (GLContext *context : held) {
        std::unique_lock lock(context->mutex_);
        // Keeps the context alive and saves its full depth, so a context locked three times comes
        // back at depth 3 and the lender's pending unlocks still balance.
        lent_.push_back({context->shared_from_this(), context->depth_, context->reservedFor_});
        context->releaseCurrent();
        context->depth_ = 0;
        context->owner_ = std::thread::id();
        context->reservedFor_ = borrower;
        forget(context);
        lock.unlock();
        context->changed_.notify_all();
    }
}

GLContext::LendScope::~LendScope() {
    // Ownership goes to the thread running this destructor, so the scope must end on the thread
    // that began it.
    const std::thread::id me = std::this_thread::get_id();
    for (auto it = lent_.rbegin(); it != lent_.rend(); ++it) {
        GLContext &context = *it->context;
        std::unique_lock lock(context.mutex_);
        // the borrower gives the context up before the lender goes on
        context.changed_.wait(lock, [&] { return context.owner_ == std::thread::id(); });
        context.reservedFor_ = it->reservedBefore;
        context.owner_ = me;
        context.depth_ = it->depth;
        context.makeCurrent();
        heldContexts.push_back(&context);
    }
}

int GLContext::maxTextureSize() const {
    const int limit = textureSizeLimit_;
    // With a driver maximum of 16384, a limit of 4096 gives 4096, while 0 or 32768 gives 16384.
    return limit > 0 && limit < driverMaxTextureSize_ ? limit : driverMaxTextureSize_;
}

bool GLContext::hasExtension(const std::string &name) const {
    return extensions_.find(" " + name + " ") != std::string::npos;
}

std::vector<std::string> GLContext::extensions() const {
    std::vector<std::string> names;
    std::istringstream words(extensions_);
    for (std::string name; words >> name;) names.push_back(name);
    return names;
}

} // namespace zuv
