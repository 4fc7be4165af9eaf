// A fresh graphics module with window 1 open on a 640 x 400 surface and the built stroke font.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/command/stroke_font_file.h"
#include "framework/windows/display_list.h"
#include "framework/windows/graphics_context.h"
#include "framework/windows/graphics_text.h"
#include "framework/windows/graphics_windows.h"
#include "framework/windows/line_primitives.h"
#include "framework/windows/output_devices.h"
#include "framework/windows/player.h"

namespace gfxtest {

// VORN_BUILD_ROOT has to be a string literal supplied by the build, and the font must be built
// before the tests run, because SetUp asserts that it loads.
inline std::string font_path() { return std::string(VORN_BUILD_ROOT) + "/bin/tvo/gsfont.tvo"; }

struct Reports {
    // One list serves the whole process, since the hook is a plain function with no object to
    // store into; SetUp empties it so that a test sees its own messages.
    static std::vector<int>& messages()
    {
        static std::vector<int> m;
        return m;
    }
    static void hook(int message, int, const char*) { messages().push_back(message); }
};

class Graphics : public ::testing::Test {
protected:
    void SetUp() override
    {
        vr::reset_graphics_for_tests();
        vr::reset_graphics_windows_for_tests();
        vr::set_display_list_limit_for_tests(0);
        Reports::messages().clear();
        vr::graphics_hooks.report_message = &Reports::hook;
        // A failed ASSERT leaves SetUp at once. GoogleTest then skips the test body but still runs
        // TearDown, which therefore can't assume an open window.
        ASSERT_EQ(vr::load_stroke_font_file(font_path()), 0);
        ASSERT_EQ(vr::open_graphics_window(1, 0, 0, 0, 0), 0);
    }
    void TearDown() override
    {
        vr::set_display_list_limit_for_tests(0);
        vr::reset_graphics_windows_for_tests();
        vr::reset_graphics_for_tests();
    }
    // The words of the current list, without its terminating 0.
    static std::vector<std::uint16_t> words()
    {
        // Needs a current window, as ctx is dereferenced unchecked. The result is a copy; a line
        // still pending is absent until something flushes it.
        const vr::GraphicsContext& c = *vr::gfx.ctx;
        return std::vector<std::uint16_t>(c.dl.begin(), c.dl.begin() + c.dl_end);
    }
    // Offset from the origin gfx.X, stored as a 16-bit two's complement word: 40 units left of it
    // gives 65496.
    static std::uint16_t rx(int device_x) { return std::uint16_t(std::int16_t(device_x - vr::gfx.X)); }
    static std::uint16_t ry(int device_y) { return std::uint16_t(std::int16_t(device_y - vr::gfx.Y)); }
    static pf::Raster& surface() { return *vr::graphics_surface(vr::gfx.current); }
};

}  // namespace gfxtest
