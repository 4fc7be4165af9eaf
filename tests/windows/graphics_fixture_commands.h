// Graphics commands typed as lines: the installation's definitions and messages, the graphics
// handlers installed by name, window 1 open on a 640 x 400 surface, and a small decoder that
// turns display-list words into readable records for the tables of the tests.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/command/definition_store.h"
#include "framework/command/print_scan_commands.h"
#include "framework/windows/graphics_commands.h"
#include "framework/windows/picture_sequence.h"
#include "framework/windows/sliders.h"
#include "framework/windows/window_records.h"
#include "graphics_fixture.h"
#include "tests/command/typed_lines.h"

namespace gfxtest {

// "pen 3", "style 2", "fill 4", "frame", "equal 1", "viewport SIZE X0 Y0 X1 Y1" (ten-thousandths),
// "line X,Y X,Y ..." and "points X,Y ..." (device units from the centre), "markers SYMBOL SIZE
// X,Y ...", "text X,Y 'CHARS'"; records joined by "; ".
inline std::string decode_words(const std::vector<std::uint16_t>& w)
{
    // Walks the list record by record: each case builds the text and sets len, the number of words
    // to skip. A wrong len would make the next coordinate be read as a header. Records must be
    // whole, since the named cases index their operands without checking the size.
    std::string out;
    // Words are unsigned in the list but coordinates are signed, so 0xFFD8 prints as -40.
    auto s16 = [](std::uint16_t v) { return std::to_string(std::int16_t(v)); };
    auto point = [&](std::size_t i) { return s16(w[i]) + "," + s16(w[i + 1]); };
    for (std::size_t i = 0; i < w.size() && w[i] != 0;) {
        // The operation sits in bits 11 to 14 and its argument in the low 11 bits: 0x2802 gives
        // operation 5, argument 2. Bit 15 is ignored.
        const int op = (w[i] >> 11) & 15, arg = w[i] & 0x7FF;
        std::string r;
        std::size_t len = 1;
        switch (op) {
        case vr::kOpPen: r = "pen " + std::to_string(arg); break;
        case vr::kOpLineStyle: r = "style " + std::to_string(arg); break;
        case vr::kOpFill: r = "fill " + std::to_string(arg); break;
        case vr::kOpFrame: r = "frame"; break;
        case vr::kOpEqualScale: r = "equal " + std::to_string(arg); break;
        case vr::kOpViewport:
            r = "viewport " + std::to_string(arg);
            for (int k = 1; k <= 4; ++k)
                r += " " + s16(w[i + std::size_t(k)]);
            // One header word and four coordinates.
            len = 5;
            break;
        case vr::kOpPolyline:
        case vr::kOpPoints:
            r = op == vr::kOpPolyline ? "line" : "points";
            for (int k = 0; k < arg; ++k)
                r += " " + point(i + 1 + 2 * std::size_t(k));
            // The argument counts points, each two words: a line of two points takes 5 words.
            len = 1 + 2 * std::size_t(arg);
            break;
        case vr::kOpMarkers:
            // The word after the header packs the symbol in its high byte and the size in its low
            // byte, so 0x0128 prints as "1 40". The points start one word later than in a
            // polyline.
            r = "markers " + std::to_string(w[i + 1] >> 8) + " " + std::to_string(w[i + 1] & 0xFF);
            for (int k = 0; k < arg; ++k)
                r += " " + point(i + 2 + 2 * std::size_t(k));
            len = 2 + 2 * std::size_t(arg);
            break;
        case vr::kOpText: {
            r = "text " + point(i + 1) + " '";
            // Here the argument counts words, not characters. Each holds two, the low byte first,
            // and a zero byte ends the text, as in the upper half of the last word when the length
            // is odd. All arg words are still skipped.
            for (int k = 0; k < arg; ++k) {
                const std::uint16_t c = w[i + 3 + std::size_t(k)];
                if ((c & 0xFF) == 0) break;
                r += char(c & 0xFF);
                if ((c >> 8) == 0) break;
                r += char(c >> 8);
            }
            r += "'";
            len = 3 + std::size_t(arg);
            break;
        }
        default:
            r = "op " + std::to_string(op) + " " + std::to_string(arg);
            // Other records print as their numbers, and their length comes from the module. The
            // minimum of 1 keeps the loop moving if that length is zero or negative.
            len = std::size_t(std::max(vr::record_length(&w[i], w.size() - i), 1));
            break;
        }
        out += (out.empty() ? "" : "; ") + r;
        i += len;
    }
    return out;
}

// Adds typed command lines and a temporary data folder to the base fixture. The base is set up
// first and torn down last, so the graphics module exists for as long as the command side does.
class GraphicsLines : public Graphics {
protected:
    vr::test::TypedLines t;
    std::string dir;
    void SetUp() override
    {
        Graphics::SetUp();
        t.open({{vr::handler_id::window_command, vr::window_command},
                {vr::handler_id::set_text_attribute, vr::set_text_attribute_command},
                {vr::handler_id::draw_command, vr::draw_command},
                {vr::handler_id::polyline_command, vr::polyline_command},
                {vr::handler_id::update_window, vr::update_window},
                {vr::handler_id::update_all_windows, vr::update_all_windows},
                {vr::handler_id::zoom_command, vr::zoom_command},
                {vr::handler_id::picture_sequence_command, vr::picture_sequence_command},
                {vr::handler_id::graphics_movie_command, vr::graphics_movie_command},
                {vr::handler_id::print_command, vr::print_command}});
        // An ASSERT that fails inside the base SetUp or in open returns from that function only,
        // so the failure has to be checked here before a folder is made.
        if (HasFatalFailure()) return;
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/vorn-seq-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        // Sequence files go to the data folder's bin/mov.
        vr::data_dir = dir;
        ASSERT_EQ(std::system(("mkdir -p '" + dir + "/bin/mov'").c_str()), 0);
    }
    void TearDown() override
    {
        vr::reset_picture_sequences_for_tests();
        vr::reset_sliders_for_tests();
        vr::reset_window_records_for_tests();
        t.close();
        // dir stays empty when SetUp stopped before making the folder; then there is nothing to
        // remove.
        if (!dir.empty())
            std::system(("rm -rf '" + dir + "'").c_str());
        Graphics::TearDown();
    }
    std::string mov(const std::string& name) const { return dir + "/bin/mov/" + name; }
    // Runs each line, stopping at the first failure; 0 or that failure.
    int run_all(const std::vector<std::string>& lines)
    {
        // An error ends the run, so later lines have no effect on the picture and the returned
        // code belongs to the first line that failed.
        for (const std::string& l : lines)
            if (int e = t.run(l))
                return e;
        return 0;
    }
    // Decodes the current window's list only; select another window first to see its picture.
    static std::string picture() { return decode_words(words()); }
    static std::string decode(const std::vector<std::uint16_t>& w) { return decode_words(w); }
    static std::vector<std::uint16_t> words_now() { return words(); }
};

}  // namespace gfxtest
