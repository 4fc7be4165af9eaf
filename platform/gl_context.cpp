/*
 * Lends a raster to OpenGL for a while: gl_make_current binds a context and a framebuffer of the
 * raster's size and copies the raster's pixels in, the caller draws, and gl_read_back copies the
 * result out and releases the context. All contexts share one EGL display, opened on the first
 * request. The framebuffer belongs to its context and is kept from one use to the next until the
 * size changes. Rows are turned over on both ways, since GL counts them from the bottom.
 */
#include "platform/gl_context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <vector>

// Mesa's drivers keep a few blocks of their own that the leak checker of the
// sanitized builds cannot follow into the driver; they are the driver's, not ours.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:_dri.so\nleak:libLLVM\nleak:libgallium\nleak:libEGL_mesa\nleak:libglapi\n";
}

namespace pf {

// framebuffer is 0 while there is none, and width and height are then 0 too. The GL names mean
// something only while this context is current.
struct GlContext {
    EGLContext context = EGL_NO_CONTEXT;
    GLuint framebuffer = 0;
    GLuint colour = 0, depth = 0;
    int width = 0, height = 0;
    int depth_bits = 0;
    std::vector<std::uint32_t> rows;   // bottom-up BGRA rows for the transfers
};

namespace {

EGLDisplay display = EGL_NO_DISPLAY;
// The display is tried for once per run: after a failure later calls get EGL_NO_DISPLAY at once,
// with the first reason still in display_failure.
bool display_tried = false;
std::string display_failure;

EGLDisplay the_display()
{
    if (display_tried)
        return display;
    display_tried = true;
    auto get_platform_display =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!get_platform_display) {
        display_failure = "EGL cannot choose a platform";
        return display;
    }
    EGLDisplay d = get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (d == EGL_NO_DISPLAY || !eglInitialize(d, &major, &minor)) {
        display_failure = "EGL has no surfaceless display";
        return display;
    }
    if (!eglBindAPI(EGL_OPENGL_API)) {
        display_failure = "EGL offers no desktop OpenGL";
        eglTerminate(d);
        return display;
    }
    // Set only when each step has worked, so a value other than EGL_NO_DISPLAY means a display
    // ready for contexts.
    display = d;
    return display;
}

// c must be current, since the deletes act on the current context's objects.
void drop_framebuffer(GlContext* c)
{
    if (c->framebuffer) {
        glDeleteFramebuffers(1, &c->framebuffer);
        glDeleteRenderbuffers(1, &c->colour);
        glDeleteRenderbuffers(1, &c->depth);
    }
    c->framebuffer = c->colour = c->depth = 0;
    c->width = c->height = 0;
}

bool make_framebuffer(GlContext* c, int width, int height)
{
    // With the size unchanged the framebuffer is only bound again, and its depth values stay from
    // the last use; a new one is cleared below.
    if (c->framebuffer && c->width == width && c->height == height) {
        glBindFramebuffer(GL_FRAMEBUFFER, c->framebuffer);
        return true;
    }
    drop_framebuffer(c);
    glGenFramebuffers(1, &c->framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, c->framebuffer);
    glGenRenderbuffers(1, &c->colour);
    glBindRenderbuffer(GL_RENDERBUFFER, c->colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, c->colour);
    glGenRenderbuffers(1, &c->depth);
    glBindRenderbuffer(GL_RENDERBUFFER, c->depth);
    // 32 depth bits are asked for; a driver that has no such buffer gets its 24-bit one.
    bool complete = false;
    // The count bounds the loop in case the driver goes on reporting an error.
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
        // errors of earlier calls are not this buffer's
    }
    for (GLenum format : {GLenum(GL_DEPTH_COMPONENT32), GLenum(GL_DEPTH_COMPONENT24)}) {
        glRenderbufferStorage(GL_RENDERBUFFER, format, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, c->depth);
        // A format the driver refuses shows as a GL error, one it cannot combine with the colour
        // buffer as an incomplete framebuffer; either leads on to the next format.
        if (glGetError() == GL_NO_ERROR && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
            complete = true;
            break;
        }
    }
    if (!complete) {
        drop_framebuffer(c);
        return false;
    }
    // Recorded only for a complete framebuffer, so the size test at the top cannot match a failed
    // one.
    c->width = width;
    c->height = height;
    GLint bits = 0;
    // The driver may give another depth than the format named, so the real number is asked for.
    glGetIntegerv(GL_DEPTH_BITS, &bits);
    c->depth_bits = bits;
    // A new framebuffer starts with the depth of nothing drawn.
    glClearDepth(1.0);
    glClear(GL_DEPTH_BUFFER_BIT);
    return true;
}

// The raster's top-down rows as GL's bottom-up ones, and back.
void flip_into(const Raster& r, std::vector<std::uint32_t>& rows)
{
    rows.resize(std::size_t(r.width) * std::size_t(r.height));
    // With height 3, row 0 goes to row 2 and row 1 stays. The alpha byte is set to opaque:
    // 0x123456 becomes 0xFF123456.
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x)
            rows[std::size_t(r.height - 1 - y) * std::size_t(r.width) + std::size_t(x)] =
                r.pixels[std::size_t(y) * std::size_t(r.width) + std::size_t(x)] | 0xFF000000u;
}

}  // namespace

GlContext* gl_create_context(std::string* why)
{
    EGLDisplay d = the_display();
    if (d == EGL_NO_DISPLAY) {
        if (why)
            *why = display_failure;
        return nullptr;
    }
    // The compatibility profile keeps the fixed-function calls used below, such as glDrawPixels
    // and glPushAttrib, which a core profile lacks.
    const EGLint attributes[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                                 EGL_NONE};
    // No configuration is named, as drawing goes to a framebuffer object and not to an EGL
    // surface. The context is not made current yet, and its framebuffer waits for gl_make_current.
    EGLContext context = eglCreateContext(d, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT) {
        if (why)
            *why = "EGL cannot make a desktop OpenGL context";
        return nullptr;
    }
    auto* c = new GlContext;
    c->context = context;
    return c;
}

void gl_destroy_context(GlContext* c)
{
    if (!c)
        return;
    // The context has to be current for its framebuffer to be deleted, and is released again
    // before it is destroyed, because EGL puts off destroying a current one.
    if (eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, c->context)) {
        drop_framebuffer(c);
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    eglDestroyContext(display, c->context);
    delete c;
}

// After true the context stays current until gl_read_back or gl_release; after false from a failed
// framebuffer it has been released already.
bool gl_make_current(GlContext* c, int width, int height, const Raster* under)
{
    if (!c)
        return false;
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, c->context))
        return false;
    if (width <= 0 || height <= 0)
        return true;   // lists are made and deleted without a framebuffer
    if (!make_framebuffer(c, width, height)) {
        gl_release(c);
        return false;
    }
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    // A raster of another size is passed over without an error, and the colour buffer is then not
    // filled from it.
    if (under && under->width == width && under->height == height) {
        flip_into(*under, c->rows);
        // The pixels go in as they are: nothing of the scene's state may touch them.
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_LIGHTING);
        glDisable(GL_CULL_FACE);
        glDisable(GL_DITHER);
        // Pixel storage is client state, which glPushAttrib does not save: these two settings stay
        // after glPopAttrib.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glPixelZoom(1, 1);
        // Sets the position in window pixels directly, so the scene's matrices and viewport cannot
        // move or clip the image.
        glWindowPos2i(0, 0);
        glDrawPixels(width, height, GL_BGRA, GL_UNSIGNED_BYTE, c->rows.data());
        glPopAttrib();
    }
    return true;
}

void gl_read_back(GlContext* c, Raster& r)
{
    if (!c)
        return;
    // On a size that does not fit, r keeps its pixels, but the context is still released below.
    if (r.width == c->width && r.height == c->height && c->framebuffer) {
        glFinish();
        c->rows.resize(std::size_t(r.width) * std::size_t(r.height));
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, r.width, r.height, GL_BGRA, GL_UNSIGNED_BYTE, c->rows.data());
        // The inverse of flip_into: the bottom row read first becomes the last of r, and the alpha
        // byte is masked off.
        for (int y = 0; y < r.height; ++y)
            for (int x = 0; x < r.width; ++x)
                r.pixels[std::size_t(y) * std::size_t(r.width) + std::size_t(x)] =
                    c->rows[std::size_t(r.height - 1 - y) * std::size_t(r.width) + std::size_t(x)] & 0xFFFFFFu;
    }
    gl_release(c);
}

void gl_release(GlContext* c)
{
    if (c)
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

int gl_depth_bits(GlContext* c)
{
    return c ? c->depth_bits : 0;
}

}  // namespace pf
