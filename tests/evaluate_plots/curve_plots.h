// The fixture of the curve and wavefront pictures: the program's handlers and wiring, the
// stroke font, window 1 open with labels, axes and clearing on, and the ray set allocated.
#pragma once
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "framework/command/preferences.h"
#include "framework/command/stroke_font_file.h"
#include "framework/windows/display_list.h"
#include "framework/windows/graphics_context.h"
#include "framework/windows/graphics_windows.h"
#include "framework/windows/player.h"
#include "framework/windows/window_records.h"
#include "optics/evaluate/plot_kit.h"
#include "optics/evaluate/ray_set.h"
#include "platform/raster.h"
#include "tests/files/program_road.h"

namespace vr::test {

class CurvePlots : public ProgramRoad {
protected:
    void SetUp() override
    {
        reset_graphics_for_tests();
        reset_graphics_windows_for_tests();
        reset_window_records_for_tests();
        ProgramRoad::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(load_stroke_font_file(std::string(VORN_BUILD_ROOT) + "/bin/tvo/gsfont.tvo"), 0);
        set_pref_flag(kPrefGraphicsAutoclear, 1);
        set_pref_flag(kPrefGraphicsLabels, 1);
        set_pref_flag(kPrefGraphicsAxes, 1);
        set_pref_real(kPrefGraphicsScale, 0);
        set_pref_real(kPrefGraphicsMinimumScale, 0);
        ASSERT_EQ(open_graphics_window(1, 0, 0, 0, 0), 0);
        ASSERT_EQ(alloc_ray_set(), 0);
    }
    void TearDown() override
    {
        reset_window_records_for_tests();
        reset_graphics_windows_for_tests();
        reset_graphics_for_tests();
        ProgramRoad::TearDown();
    }
    // An f/5 paraboloid of focal length 100 with the image at its focus.
    void paraboloid(int divisions)
    {
        run_all({"len new", "ebr 10", "ang 0", "wv 0.5", "nxt", "rd -200", "cc -1", "rfl", "th -100", "nxt", "end 2"});
        ASSERT_EQ(run("sdad " + std::to_string(divisions)), 0) << take_output();
        ASSERT_EQ(run("ref_ray_trace 0 0 0 0 0"), 0) << take_output();
        take_output();
    }
    // The lines of a report whose words are all numbers, with at least `columns` of them.
    static std::vector<std::vector<double>> numeric_rows(const std::string& text, std::size_t columns)
    {
        std::vector<std::vector<double>> rows;
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream words(line);
            std::string w;
            std::vector<double> v;
            bool numeric = true;
            while (words >> w) {
                if (w == "--") {  // a zero
                    v.push_back(0);
                    continue;
                }
                char* end = nullptr;
                const double x = std::strtod(w.c_str(), &end);
                if (*end != 0) {
                    numeric = false;
                    break;
                }
                v.push_back(x);
            }
            if (numeric && v.size() >= columns) rows.push_back(v);
        }
        return rows;
    }
    static void snapshot(const std::string& name)
    {
        play_display_list(&gfx.ctx->surface_dc, kPlayAll);
        pf::save_png(*graphics_surface(gfx.current), std::string(VORN_BUILD_ROOT) + "/" + name + ".png");
    }
};

}  // namespace vr::test
