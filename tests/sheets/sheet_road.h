// The lens sheet's tests: lines run the way the program runs them (installed definitions,
// lists and messages, the program's handlers and wiring), prompts answered from a queue, the
// revert question answered as a test chooses, and the sheet's rows captured as printed.
#pragma once
#include <deque>
#include <string>
#include <vector>

#include "framework/command/argument_acquisition.h"
#include "framework/command/name_lookup.h"
#include "framework/command/output_layer.h"
#include "framework/command/preferences.h"
#include "optics/files/change_detection.h"
#include "optics/lens/lens_data.h"
#include "optics/sheets/lens_sheet.h"
#include "tests/files/program_road.h"

namespace vr::test {

inline std::deque<std::string> queued_answers;
inline std::vector<std::string> asked_prompts;
inline int revert_answer = 0;
inline std::vector<int> asked_boxes;

class SheetRoad : public ProgramRoad {
protected:
    void SetUp() override
    {
        ProgramRoad::SetUp();
        if (HasFatalFailure()) return;
        set_pref_flag(kPrefRevertEnable, 1);
        queued_answers.clear();
        asked_prompts.clear();
        asked_boxes.clear();
        revert_answer = 0;
        prompt_hooks.prompt_for_input = [](const char* prompt, char* answer, const char*, int) {
            asked_prompts.push_back(prompt ? prompt : "");
            if (queued_answers.empty())
                return -9999;
            std::snprintf(answer, 256, "%s", queued_answers.front().c_str());
            queued_answers.pop_front();
            return 0;
        };
        saved_ask_ = ask_yes_no_cancel;
        ask_yes_no_cancel = [](int n) {
            asked_boxes.push_back(n);
            return revert_answer;
        };
        lens_sheet = LensSheetState{};
    }
    void TearDown() override
    {
        ask_yes_no_cancel = saved_ask_;
        while (command_context.count > 0) pop_command_context();
        ProgramRoad::TearDown();
    }
    // The thin singlet: radii 50 and -50, thickness 5, N-BK7, entrance beam radius 10, field 5.
    void singlet()
    {
        run_all({"len new \"Singlet\"", "ebr 10", "ang 5", "nxt", "rd 50", "th 5", "gla n-bk7", "nxt", "rd -50",
                 "th 45", "end 3"});
    }
    // The rows of the sheet as written now, one text a line.
    std::vector<std::string> sheet_rows()
    {
        take_output();
        const int saved = output_window;
        output_window = 3;
        write_lens_sheet();
        if (output_line_state.length > 0) output_flush_line();
        output_window = saved;
        output_select_window();
        std::vector<std::string> rows = printed_lines();
        printed_lines().clear();
        return rows;
    }
    // An event of the sheet on a row's field, delivered straight to the callback.
    int event(int code, int field, int row, double value = 0, int mode = 0, const char* text = nullptr)
    {
        SheetEvent e;
        e.code = code;
        e.field = field;
        e.first_row = e.last_row = row;
        e.mode = mode;
        e.value_type = 2;
        e.real_value = value;
        char buffer[256] = "";
        if (text) std::snprintf(buffer, sizeof buffer, "%s", text);
        e.text = buffer;
        e.text_size = sizeof buffer;
        return surface_sheet_callback(e);
    }
    int range_event(int code, int first, int last, int mode = 0)
    {
        SheetEvent e;
        e.code = code;
        e.field = kFieldSurfaceRow;
        e.first_row = first;
        e.last_row = last;
        e.range = last - first;
        e.mode = mode;
        return surface_sheet_callback(e);
    }

private:
    int (*saved_ask_)(int) = nullptr;
};

}  // namespace vr::test
