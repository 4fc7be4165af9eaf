// Graphics windows with OpenGL scenes: the graphics fixture, one GL thread for stable pixels,
// and a skip with one line when this machine can make no GL context.
#pragma once
#include <cstdlib>
#include <string>

#include "framework/windows/gl_scenes.h"
#include "graphics_fixture.h"

namespace gfxtest {

class GlScenes : public Graphics {
protected:
    void SetUp() override
    {
        setenv("LP_NUM_THREADS", "1", 1);
        // Nothing of the driver's shader cache in the home folder is read or written.
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        Graphics::SetUp();
        if (HasFatalFailure())
            return;
        std::string why;
        if (!vr::gl_scenes_available(&why))
            GTEST_SKIP() << "no OpenGL context can be made here (" << why << ")";
    }
    static pf::Colour pixel(int x, int y) { return pf::get_pixel(surface(), x, y); }
};

// The pixel (column, row from the top) where scene coordinates (x, y) land when a window of
// w x h shows the orthographic scene of x from l to r and y from b to t through the whole
// window, widened by the aspect as the scene's projection widens it.
inline void ortho_pixel(double x, double y, double l, double r, double b, double t, int w, int h, int& col,
                        int& row)
{
    const double a = double(w) / h;
    if (a > 1) {
        l *= a;
        r *= a;
    } else {
        b /= a;
        t /= a;
    }
    col = int((x - l) / (r - l) * w);
    row = h - 1 - int((y - b) / (t - b) * h);
}

// Each channel within tolerance.
inline bool near_colour(pf::Colour a, pf::Colour b, int tolerance = 2)
{
    for (int shift : {16, 8, 0}) {
        const int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
        if (d > tolerance || d < -tolerance)
            return false;
    }
    return true;
}

}  // namespace gfxtest
