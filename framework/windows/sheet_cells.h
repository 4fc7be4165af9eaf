// Spreadsheet cells as values: what a cell's characters hold (an integer, a real with its
// decimals and notation, a text or nothing), how a value is written back into exactly the
// cell's characters, and the caret steps of editing a number in place. Nothing here knows the
// stack or the views, so the rules can be checked on their own.
#pragma once
#include <string>

namespace vr {

// Field classes: bits 11 to 14 of a field's kind.
constexpr int kCellClassMask = 0x7800;
constexpr int kCellGreyed = 0x8000;  // cannot be selected, drawn greyed
constexpr int kClassNumber = 0x0000;
constexpr int kClassStepNumber = 0x1000;
constexpr int kClassText = 0x0800;
constexpr int kClassStepText = 0x1800;
constexpr int kClassLabel = 0x2000;
constexpr int kClassMarkedLabel = 0x3000;
constexpr int kClassPickNumber = 0x4000;
constexpr int kClassPickText = 0x4800;
constexpr int kClassAction = 0x5000;
constexpr int kClassHeading = 0x6000;
constexpr int kClassRowField = 0x6800;
constexpr int kClassHatched = 0x7000;

// Value types of a cell and of SheetEvent.
constexpr int kCellNoValue = 0;
constexpr int kCellInt = 1;
constexpr int kCellReal = 2;
constexpr int kCellText = 3;

// Real formats: automatic for cells 11 characters wide, else the notation the cell showed.
constexpr int kRealAutomatic = 0;
constexpr int kRealExponent = 1;
constexpr int kRealFixed = 2;

// An ident of 0x4000 or more is a cell code: its row and its column (element).
inline bool is_cell_code(int ident) { return ident >= 0x4000; }
inline int cell_code_row(int ident) { return ident & 0x3ff; }
inline int cell_code_column(int ident) { return (ident >> 10) - 16; }
inline int cell_class(int kind) { return kind & kCellClassMask; }

struct CellValue {
    int type = kCellNoValue;
    int int_value = 0;
    double real_value = 0.0;
    int decimals = 0;
    int real_format = kRealAutomatic;
};

// Reads the value of a cell's characters; text_argument: the cell shows a text argument.
CellValue parse_cell_text(const std::string& chars, int kind, bool text_argument);

// Writes the value into exactly width characters (never more): integers "%3d", "%5d" or "%7d"
// by width, 11-wide reals in the program's real format, other reals fixed or exponent with the
// decimals reduced until the text fits, then exponent notation, then '*' in every character.
// Texts are cut or padded with blanks.
std::string format_cell_text(const CellValue& value, int width, const std::string& text = "");

// The integer limits of a cell of this width.
int cell_int_min(int width);
int cell_int_max(int width);

// Steps the number shown in chars (width characters) by the digit under the caret (a column
// within chars): up adds the step, down subtracts it. Integers: 10 to the power of the digits
// after the caret, a step leaving the cell's range is ignored (false). Reals: the unit of the
// digit under the caret, or a factor of 10 in the exponent; below 1e-64 the value becomes 0 and
// it is limited to 1e64; a fixed real above 999.999999 turns to exponent notation. On success the
// value, chars and caret are updated (the caret stays on the digit of the same weight).
bool step_cell_value(CellValue& value, std::string& chars, int& caret, bool up);

// The caret positions a number in chars offers (its digits) and the first caret of an edit:
// the last digit of the mantissa. -1 when chars hold no digit.
int first_cell_caret(const std::string& chars);
// The next digit position left (-1) or right (+1) of the caret; the caret itself at the end.
int move_cell_caret(const std::string& chars, int caret, int direction);

}  // namespace vr
