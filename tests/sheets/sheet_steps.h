// The steps of a sheet test, as the main loop takes them: a sheet opened by its typed command,
// a cell made current and given a value, a button or label activated, a level closed normally,
// with Escape or covered by another level, and events delivered straight to the top level's
// callback. Questions are answered from a queue (typed answers) and by a chosen button (the
// yes/no/cancel boxes); the lines run through the installed definitions, lists and messages and
// the program's own handlers and wiring.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "framework/command/argument_acquisition.h"
#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/main_loop.h"
#include "framework/command/name_lookup.h"
#include "framework/command/output_layer.h"
#include "framework/command/preferences.h"
#include "framework/windows/spreadsheet.h"
#include "framework/windows/text_views.h"
#include "optics/files/change_detection.h"
#include "optics/files/revert_copies.h"
#include "platform/files.h"
#include "tests/files/program_road.h"

namespace vr::test {

inline std::vector<int> step_boxes;            // the yes/no/cancel boxes asked, by message
inline int step_box_answer = 0;                // 0 yes, 1 no, -9999 cancel
inline std::deque<std::string> step_answers;   // typed answers to prompts, in order
inline std::vector<std::string> step_prompts;  // the prompts asked
inline std::vector<std::string> step_confirms; // the OK/Cancel boxes shown, by text
inline int step_confirm_answer = 0;            // 0 OK, anything else Cancel
inline int (*step_confirm_recorder)(const char*, int) = nullptr;  // the road's record of boxes

class SheetSteps : public ProgramRoad {
protected:
    void SetUp() override
    {
        ProgramRoad::SetUp();
        if (HasFatalFailure()) return;
        before_text_views();
        ASSERT_EQ(init_text_views(), 0);
        spreadsheet_reset();
        main_state = 0;
        step_boxes.clear();
        step_box_answer = 0;
        step_answers.clear();
        step_prompts.clear();
        saved_ask_ = ask_yes_no_cancel;
        ask_yes_no_cancel = [](int n) {
            step_boxes.push_back(n);
            return step_box_answer;
        };
        step_confirms.clear();
        step_confirm_answer = 0;
        saved_confirm_ = report_hooks.confirm_message;
        step_confirm_recorder = saved_confirm_;
        report_hooks.confirm_message = [](const char* text, int kind) {
            step_confirms.push_back(text ? text : "");
            // The road still records the box among the messages shown.
            if (step_confirm_recorder) step_confirm_recorder(text, kind);
            return step_confirm_answer;
        };
        prompt_hooks.prompt_for_input = [](const char* prompt, char* out, const char*, int) {
            step_prompts.push_back(prompt ? prompt : "");
            if (step_answers.empty()) return -9999;
            std::snprintf(out, 256, "%s", step_answers.front().c_str());
            step_answers.pop_front();
            return 0;
        };
        set_pref_flag(kPrefRevertEnable, 1);
    }
    void TearDown() override
    {
        // A sheet a test leaves open is dropped with the engine, its context letter with it.
        while (command_context.count > 0) pop_command_context();
        spreadsheet_reset();
        main_state = 0;
        ask_yes_no_cancel = saved_ask_;
        report_hooks.confirm_message = saved_confirm_;
        for (int m : revert_copies_used) remove_copy(m);
        ProgramRoad::TearDown();
    }

    // What a fixture must take from the road before the text views start (their writers).
    virtual void before_text_views() {}

    // The revert copies a test's sheets may leave behind: removed at the end.
    std::vector<int> revert_copies_used;
    void remove_copy(int message)
    {
        if (auto p = revert_copy_path(message)) pf::remove_file(*p);
    }

    void passes()
    {
        for (int i = 0; i < 20 && main_state != 0; ++i) act_on_main_state();
    }
    // A typed command that opens a level; the level must be there afterwards.
    void open(const char* command)
    {
        ASSERT_EQ(run(command), 0) << take_output();
        passes();
        ASSERT_GE(sheet_level_count, 1) << take_output();
    }
    void escape()
    {
        main_state = 110;
        passes();
    }
    void close_normally()
    {
        main_state = 109;
        passes();
    }
    bool copy_exists(int message)
    {
        auto p = revert_copy_path(message);
        return p && pf::file_exists(*p);
    }
    // The sheet's lines as the engine holds them.
    std::vector<std::string> rows() const
    {
        std::vector<std::string> out;
        for (int i = 0; i < sheet_line_count(); ++i) out.push_back(sheet_line_text(i));
        return out;
    }
    std::string all_rows() const
    {
        std::string out;
        for (const std::string& r : rows()) out += r + "\n";
        return out;
    }
    // Makes the field of this code (and ident, for the labels of one field) current; its kind
    // with the class and read-only bits, or -1 when the sheet shows no such field.
    int find(int code, int ident = -1)
    {
        for (int line = 0; line < sheet_line_count(); ++line)
            for (int i = 0; i < 24; ++i) {
                current_cell = CellCursor{};
                move_cell_cursor_to(line, i);
                if (current_cell.kind == 0) break;
                const int id = is_cell_code(current_cell.ident) ? cell_code_row(current_cell.ident) : current_cell.ident;
                if ((current_cell.kind & 0x7ff) == code && (ident < 0 || id == ident)) return current_cell.kind;
            }
        return -1;
    }
    bool read_only(int code, int ident = -1) { return (find(code, ident) & kCellGreyed) != 0; }
    // A value typed into the cell and accepted; the cell must take values.
    void enter(int code, double v, int ident = -1)
    {
        const int kind = find(code, ident);
        ASSERT_GE(kind, 0) << code;
        ASSERT_EQ(kind & kCellGreyed, 0) << code << " is read-only";
        if (current_cell.value.type == kCellInt) ASSERT_TRUE(set_current_cell_int(int(v))) << code;
        else ASSERT_TRUE(set_current_cell_real(v)) << code;
        edit_or_accept_cell(0);
        passes();
    }
    void activate(int code, int ident = -1)
    {
        ASSERT_GE(find(code, ident), 0) << code;
        edit_or_accept_cell(0);
        passes();
    }
    // An event delivered straight to the top level's callback, as the engine fills it.
    int send(int code, int field, int first, int last = -1, int mode = 0, const char* text = nullptr)
    {
        SheetEvent e;
        e.code = code;
        e.field = field;
        e.first_row = first;
        e.last_row = last < 0 ? first : last;
        e.range = e.last_row - e.first_row;
        e.mode = mode;
        std::snprintf(buffer_, sizeof buffer_, "%s", text ? text : "");
        e.text = buffer_;
        e.text_size = sizeof buffer_;
        e.value_type = kCellText;
        return sheet_levels[sheet_level_count - 1].callback(e);
    }
    int send_real(int field, int row, double v)
    {
        SheetEvent e;
        e.code = kSheetEventValue;
        e.field = field;
        e.first_row = e.last_row = row;
        e.value_type = kCellReal;
        e.real_value = v;
        buffer_[0] = 0;
        e.text = buffer_;
        e.text_size = sizeof buffer_;
        return sheet_levels[sheet_level_count - 1].callback(e);
    }
    int send_text(int field, int row, const char* text) { return send(kSheetEventValue, field, row, -1, 0, text); }
    // Event 3's text for a field.
    std::string selected(int field, int row)
    {
        send(kSheetEventSelected, field, row);
        return buffer_;
    }

private:
    int (*saved_ask_)(int) = nullptr;
    int (*saved_confirm_)(const char*, int) = nullptr;
    char buffer_[kSheetValueTextSize] = "";
};

}  // namespace vr::test
