// The lens-file writer: every item of the lens that differs from its default becomes the
// command line that sets it. All output goes through one character sink that keeps the three
// change-detection sums, so writing a file, counting the sums only and copying surfaces as text
// (string mode) see the same characters.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace vr {

// The three sums and what the sink does with a character.
struct LensFileSums {
    std::uint16_t len = 0, ope = 0, opc = 0;
    int section_mode = 0;  // 0 no sum, 1 LEN, 2 OPE, 3 OPC
    int count_only = 0;    // 1: sums only, nothing is written
};
extern LensFileSums lens_file_sums;
constexpr int kSectionNone = 0, kSectionLen = 1, kSectionOpe = 2, kSectionOpc = 3;

// While set, finished lines go to string_mode_text, each followed by ';', and no sum changes.
extern std::uint8_t string_mode;
extern std::string string_mode_text;

// Lines longer than this are cut before they reach the sink (the usual lines), and the longest
// line on disk.
constexpr std::size_t kLensLineCut = 90;
constexpr std::size_t kLensLineLimit = 255;

// A real in the lens-file number format ("25.0", "0.0001", "1.0e+20").
std::string lens_file_number(double x);
// The focal length of the "LEN NEW" line: five significant digits, shorter of fixed and
// exponent form.
std::string lens_file_focal_length(double f);

// Records of the neighbouring subsystems. Each hook writes its record's lines through
// write_lens_line, in the order the file keeps; a null hook writes nothing (the owner has not
// joined yet, and files then carry none of those lines).
struct LensFileWriterHooks {
    void (*element_drawing_defaults)() = nullptr;  // ELMDF1..3, lens-wide
    void (*element_drawing)(int surface) = nullptr;  // ELMTTL, ELMMED, ELMSF*
    void (*tolerances)(int surface) = nullptr;       // SPT .. CCB
    void (*draw_conditions)() = nullptr;             // DL*
    void (*spot_conditions)() = nullptr;             // SD*
    void (*opt_conditions)() = nullptr;              // OP*, OM*
    void (*variables)() = nullptr;                   // VAR NEW .. END
    void (*operands)() = nullptr;                    // OPE NEW .. END (selects section 2 itself)
};
extern LensFileWriterHooks lens_file_writer_hooks;

// The writer's entry points.
void write_lens_file(const char* title);  // to the open write file, or counting only
void write_lens_file_header();
void put_lens_file_char(char c);
// Hands one finished line to the sink (cut to `cut` characters), or in string mode to the text.
void write_lens_line(std::string_view text, std::size_t cut = kLensLineCut);
void write_lens_data();
void write_surface(int surface, const char* separator);
void write_operating_conditions();

// The sums a file written now would carry (count-only run of the whole writer).
LensFileSums count_lens_file_sums();

// The header text for a version and three sums (no line end).
std::string lens_file_header_text(const char* version, unsigned len, unsigned ope, unsigned opc);

// Line helpers; reals in the lens-file number format.
void put_keyword_real(const char* keyword, double value, double default_value);  // "%s %s", suppressed
void put_keyword_real_always(const char* keyword, double value);                 // "%s  %s"
void put_keyword_real_plain(const char* keyword, double value);                  // "%s %s"
void put_keyword_int(const char* keyword, long value);                           // "%s %d"
void put_keyword_int_default(const char* keyword, long value, long default_value);
void put_keyword_text(const char* keyword, const char* text);                    // quoted
std::string quoted_text(const char* text);

}  // namespace vr
