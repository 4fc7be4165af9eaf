// A sheet of 1999 rows (the spreadsheet view's capacity), four cells a row. Each round types a
// value into one cell: the value event's callback prints every row again, the sheet is redrawn
// and painted into its raster. Prints the time per refresh beside the bar.
#include <chrono>
#include <cstdio>

#include "framework/command/interpreter.h"
#include "framework/command/main_loop.h"
#include "framework/command/output_layer.h"
#include "framework/command/sheet_hooks.h"
#include "framework/windows/spreadsheet.h"
#include "framework/windows/text_views.h"

namespace {

constexpr int kRows = 1999;
constexpr double kBarMs = 10.0;
double values[kRows];

void print_rows()
{
    char text[32];
    for (int r = 0; r < kRows; ++r) {
        std::snprintf(text, sizeof text, "%4d |", r + 1);
        vr::output_text(text);
        for (int c = 0; c < 4; ++c) {
            vr::output_text(" ");
            vr::output_field_tag_col(vr::kClassNumber | 0x21, r, c);
            vr::output_text(vr::format_real(values[r] + c, 0, 0));
        }
        vr::output_newline();
    }
}

int callback(vr::SheetEvent& e)
{
    if (e.code == vr::kSheetEventOpen) {
        print_rows();
        return vr::refresh_output();
    }
    if (e.code == vr::kSheetEventValue) {
        values[e.first_row] = e.real_value;
        vr::refresh_spreadsheet();
        print_rows();
        return vr::refresh_output();
    }
    return 0;
}

}  // namespace

int main()
{
    vr::init_text_views();
    vr::main_loop_running = true;
    vr::text_view_hooks.paint_sheet = vr::paint_sheet_view;
    vr::sheet_hooks.level_count = vr::sheet_level_count_now;
    vr::sheet_hooks.serve_state = vr::serve_sheet_state;
    vr::open_spreadsheet(callback, 30, 0);
    vr::act_on_main_state();
    if (vr::sheet_level_count != 1 || vr::text_views[3].count != kRows) {
        std::printf("the sheet did not open with %d rows (%d levels, %d rows)\n", kRows, vr::sheet_level_count, vr::text_views[3].count);
        return 1;
    }
    const int rounds = 50;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) {
        vr::set_current_cell_real(i * 0.5);
        vr::edit_or_accept_cell(0);
        vr::act_on_main_state();
        (void)vr::text_view_picture(3);
    }
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / rounds;
    std::printf("value event on a %d-row sheet, rows printed again and painted: %.3f ms (bar %.0f ms)\n", kRows, ms,
                kBarMs);
    return ms <= kBarMs ? 0 : 1;
}
