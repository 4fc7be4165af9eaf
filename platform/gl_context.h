// OpenGL rendering contexts for drawing surfaces, without a display: each context is made through
// EGL's surfaceless platform and draws into a framebuffer object (RGBA8 colour, 32-bit depth)
// of the raster's size. Around each use the raster's pixels are put into the colour buffer and
// read back afterwards, so what the raster held stays under what GL draws and the 2-D drawing
// and GL share the one surface. The caller issues the GL calls itself while a context is current.
#pragma once
#include <string>

#include "platform/raster.h"

namespace pf {

struct GlContext;

// A new context, or null when none can be made (no EGL, no driver): why then says what failed.
GlContext* gl_create_context(std::string* why);
void gl_destroy_context(GlContext* c);

// Makes c current with a framebuffer of width x height (made again when the size changed); with
// under set, that raster's pixels are first put into the colour buffer. A size of 0 makes c
// current with its framebuffer as it is (to make or delete lists). False when it cannot.
bool gl_make_current(GlContext* c, int width, int height, const Raster* under);
// Reads the colour buffer back into r (which must have the size made current) and releases c.
void gl_read_back(GlContext* c, Raster& r);
// Releases c without reading anything back.
void gl_release(GlContext* c);

// The depth bits of the framebuffer made current last (0 before).
int gl_depth_bits(GlContext* c);

}  // namespace pf
