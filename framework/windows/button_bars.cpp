// Button bars: tables from the bar definitions, bitmap and text buttons, their layout in rows,
// the command bar's column, drawing and the bar window's commands.
#include "framework/windows/button_bars.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "framework/command/command_line.h"
#include "framework/command/command_table.h"
#include "framework/command/condition_registry.h"
#include "framework/command/conditions.h"
#include "framework/command/definition_store.h"
#include "framework/command/output_layer.h"
#include "framework/command/interpreter.h"
#include "framework/command/lists.h"
#include "framework/command/message_texts.h"
#include "framework/command/name_lookup.h"
#include "framework/command/system_commands.h"
#include "framework/windows/menus.h"
#include "framework/windows/window_procedures.h"
#include "framework/windows/window_table.h"
#include "platform/env.h"
#include "platform/files.h"
#include "platform/ui_fonts.h"
#include "platform/ui_metrics.h"

namespace vr {

// The buttons of all definitions in one flat table. Other state refers to it by index (the
// definition ranges, ButtonWindow::index, each window's user data), so it may be cleared only
// after the button windows are forgotten.
std::vector<BarButton> bar_buttons;
// Definition d owns the buttons from definition_first[d] up to but not including
// definition_end[d]. Slot 0 is not filled, and a definition without a list keeps 0 and 0, an empty
// range.
int definition_first[kMaxBarDefinitions + 1] = {}, definition_end[kMaxBarDefinitions + 1] = {};
// The tip shown while the button's command is available, then the one shown while it is not;
// BarButton::two_state is an index into this table.
std::vector<std::pair<std::string, std::string>> two_state_tips;
// Zero or negative means the tables must be loaded before the next bar is built. While positive it
// is the number handed to the next button made.
int button_serial = 0;
// Measured while the definitions load; they give the Run column its size when none of its three
// pictures could be read.
int widest_bar_button = 0, tallest_bar_button = 0;
std::string bitmap_folder_override;
// The button that stays drawn pressed after its click, until release_pressed_button; 0 when there
// is none.
pf::Win held_button = 0;

namespace {

// The bitmap files are small pictures; anything larger is not one.
constexpr std::size_t kMaxBitmapFile = 4u << 20;
// Bounds a picture to 2048 x 2048, 4194304 pixels, before any memory is taken for it.
constexpr int kMaxBitmapSide = 2048;

// Every button window of a bar, with what its drawing needs.
struct ButtonWindow {
    pf::Win window = 0;
    int entry = 0;
    int number = 0;  // its number among the entry's buttons (Part of the registry's count)
    int index = -1;  // into bar_buttons; -1 - i for the Run, Cancel and Help buttons
    // What the last build or refresh_button_states found; clicks, tips and drawing with a negative
    // mode rely on it.
    bool enabled = true;
};
// Pointers from button_window_of lead into this vector, so they hold only until a button is added
// or forgotten.
std::vector<ButtonWindow> button_windows;
pf::Win tool_tip = 0;

// Made once, with the tables; it lives until the window system goes.
void make_tool_tip()
{
    // Asks whether the window still exists instead of testing for 0, so a tip window that was
    // destroyed is made again.
    if (!pf::is_window(tool_tip))
        tool_tip = pf::create_tool_tip(get_main_window());
}
// In the order Run, Cancel, Help, which is also the order of the indexes -1, -2, -3 and of the
// control ids 16, 17, 18.
ButtonBitmap run_bitmaps[3];
bool run_bitmaps_loaded = false;

// The top byte is widened before its shift, because a byte of 128 or more shifted by 24 does not
// fit an int.
std::uint32_t le32(const std::uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24); }
std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

// Returns false in every case, so that a check in decode_bmp can give its reason and leave in one
// statement; why may be null.
bool fail(std::string* why, const char* text)
{
    if (why)
        *why = text;
    return false;
}

ButtonBitmap text_button(const std::string& name)
{
    ButtonBitmap b;
    int extent = pf::text_extent(pf::kFontVariable, name);
    b.width = extent + 4;
    b.height = 14;
    b.text_button = true;
    pf::raster_init(b.picture, b.width, b.height, pf::sys_colour(pf::kColourButtonFace));
    pf::TextMetrics m = pf::text_metrics(pf::kFontVariable);
    pf::draw_text(b.picture, pf::kFontVariable, 2, 1 + m.ascent - 1, name, pf::sys_colour(pf::kColourButtonText));
    return b;
}

ButtonWindow* button_window_of(pf::Win w)
{
    for (ButtonWindow& b : button_windows)
        if (b.window == w)
            return &b;
    return nullptr;
}

const ButtonBitmap* bitmap_of(const ButtonWindow& b)
{
    if (b.index >= 0 && b.index < static_cast<int>(bar_buttons.size()))
        return &bar_buttons[static_cast<std::size_t>(b.index)].bitmap;
    // Undoes the -1 - i coding: -1 gives 0 (Run), -2 gives 1 (Cancel), -3 gives 2 (Help). An index
    // that fits neither table gives null, and the button is then drawn without a picture.
    int r = -1 - b.index;
    return r >= 0 && r < 3 ? &run_bitmaps[r] : nullptr;
}

// A condition number of 255 or more counts as no condition; below that, condition_true answers 0
// when the command may run.
bool command_available(const std::string& command)
{
    int c = command_condition_of_string(command.c_str());
    return c >= 255 || condition_true(c) == 0;
}

// Entries up to 3 count whether or not their window is open; a graphics entry counts only while it
// has a window.
bool takes_part(int n) { return n <= 3 || (n >= kEntryFirstGraphics && n < kEntryPreview && window_table[n].window); }

// Run, Cancel and Help are kept, since their indexes are negative: place_command_bar reuses their
// windows from one build to the next.
void forget_buttons_of(int entry)
{
    std::erase_if(button_windows, [entry](const ButtonWindow& b) { return b.entry == entry && b.index >= 0; });
}

void load_run_bitmaps()
{
    if (run_bitmaps_loaded)
        return;
    const char* names[3] = {"OK", "CANCEL", "HELP"};
    // A missing file still gives a text button, so all three slots are usable; lay_out_bar tells
    // the two cases apart by text_button.
    for (int i = 0; i < 3; ++i)
        run_bitmaps[i] = load_button_bitmap(names[i]);
    run_bitmaps_loaded = true;
}

// The command bar's column: the Run, Cancel and Help buttons, then the prompt label, the
// command line and the message line, T wide from X.
void place_command_bar(const BarLayout& lay)
{
    // Works on a first build and on later ones alike: controls that exist are only moved, and
    // missing buttons or a missing scroll bar are created first.
    WindowRecord& e = window_table[kEntryCommand];
    if (!e.bar)
        return;
    const char* tips[3] = {message_text(kRunTip), message_text(kCancelTip), message_text(kHelpTip)};
    for (int i = 0; i < 3; ++i) {
        pf::Win b = 0;
        // Looks for the button of an earlier build by its control id, so that a rebuild does not
        // make a second one.
        for (pf::Win k : pf::children_of(e.bar))
            if (pf::control_id(k) == 16 + i)
                b = k;
        if (!b) {
            b = pf::create_window(0, "Button", tips[i] ? tips[i] : "", pf::kWsChild | pf::kWsVisible, 0, 0, 1, 1, e.bar, 0,
                                  16 + i);
            if (!b)
                continue;
            button_windows.push_back({b, kEntryCommand, -1, -1 - i, true});
            make_tool_tip();
            pf::tool_tip_add(tool_tip, b, tips[i] ? tips[i] : "", false);
        }
        // The three buttons are stacked: with a run_height of 20 their tops are at 2, 22 and 42.
        pf::move_window(b, lay.run_x, 2 + i * lay.run_height, lay.run_width, lay.run_height);
        draw_bitmap_button(b, kButtonFlat, -1);
    }
    int line = variable_font_height;
    pf::Win prompt = 0, command = 0, scroll = 0;
    // The command line and the scroll bar are known by their ids. The prompt is the first label
    // other than the message line, which is a child of the same bar and must be passed over.
    for (pf::Win k : pf::children_of(e.bar)) {
        if (pf::control_id(k) == 12)
            command = k;
        else if (pf::control_id(k) == 19)
            scroll = k;
        else if (!prompt && pf::window_class(k) == "Static" && k != window_table[0].message_line)
            prompt = k;
    }
    if (!scroll) {
        // Created hidden; show_prompt_label shows it once a prompt line is too wide.
        scroll = pf::create_window(0, "ScrollBar", "", pf::kWsChild, 0, 0, 1, 1, e.bar, 0, 19);
    }
    // The message line starts below the command line, so its real height is measured; without one,
    // a cell of the fixed font plus 8 is assumed.
    int combo = command ? pf::window_rect(command).height() : fixed_cell.height + 8;
    if (prompt)
        pf::move_window(prompt, lay.text_x, 1, lay.text_width, line);
    if (command)
        pf::move_window(command, lay.text_x, line + 1, lay.text_width, combo);
    bool scroll_shown = scroll && pf::is_visible(scroll);
    int arrow = pf::metric(pf::kScrollArrowWidth);
    // A visible scroll bar takes its room from the right end of the message line. With arrows of
    // 16 it needs 2 * 16 + 17 = 49 pixels, so a column of 400 leaves 351. show_prompt_label uses
    // the same sum, and the two must stay equal.
    int message_width = scroll_shown ? lay.text_width - 2 * arrow - 17 : lay.text_width;
    if (window_table[0].message_line)
        pf::move_window(window_table[0].message_line, lay.text_x, line + 1 + combo, message_width, 2 * line);
    if (scroll)
        pf::move_window(scroll, lay.text_x + lay.text_width - 2 * arrow - 17, line + 1 + combo, 2 * arrow + 17, 2 * line);
}

}  // namespace

// ---- Bitmaps ----

bool decode_bmp(const std::uint8_t* data, std::size_t size, pf::Raster& out, std::string* why)
{
    // 54 bytes are the 14 of the file header and the 40 of the smallest information header
    // accepted, so the fixed fields read below lie inside the data.
    if (!data || size < 54 || data[0] != 'B' || data[1] != 'M')
        return fail(why, "not a bitmap file");
    std::uint32_t header = le32(data + 14);
    if (header < 40 || header > size - 14)
        return fail(why, "the information header does not fit the file");
    std::int32_t width = static_cast<std::int32_t>(le32(data + 18));
    // Read as signed: a negative height means that the rows are stored from the top down.
    std::int32_t height = static_cast<std::int32_t>(le32(data + 22));
    int bits = le16(data + 28);
    std::uint32_t compression = le32(data + 30);
    std::uint32_t colours_used = le32(data + 46);
    if (compression != 0)
        return fail(why, "a compressed bitmap");
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
        return fail(why, "an unknown bit count");
    bool top_down = height < 0;
    // This value has no positive counterpart in an int, so it must be refused before the negation
    // below.
    if (height == INT32_MIN)
        return fail(why, "a bad height");
    int rows = top_down ? -height : height;
    if (width <= 0 || rows <= 0 || width > kMaxBitmapSide || rows > kMaxBitmapSide)
        return fail(why, "a bad size");
    std::uint64_t colours = colours_used;
    // A count of 0 stands for the full table of a palette bitmap: 2, 16 or 256 entries. With 24 or
    // 32 bits it stays 0 and no table is skipped.
    if (colours == 0 && bits <= 8)
        colours = 1u << bits;
    if (bits <= 8 && colours > (1u << bits))
        return fail(why, "more colours than the bit count allows");
    if (colours > 256)
        return fail(why, "too many colours");
    // The sums are made in 64 bits so that a huge header or colour count cannot wrap around and
    // pass the check. The pixels are taken to follow the colour table directly.
    std::uint64_t table = 14 + static_cast<std::uint64_t>(header);
    std::uint64_t pixels_at = table + 4 * colours;
    // Rows are padded to a multiple of four bytes: 10 pixels of 24 bits are 240 bits, which gives
    // 8 words or 32 bytes instead of 30.
    std::uint64_t row_size = ((static_cast<std::uint64_t>(width) * bits + 31) / 32) * 4;
    // The first test must come before the second, whose subtraction would wrap if the pixels began
    // past the end.
    if (pixels_at > size || row_size * rows > size - pixels_at)
        return fail(why, "the pixel rows do not fit the file");
    const std::uint8_t* pal = data + table;
    const std::uint8_t* px = data + pixels_at;
    pf::raster_init(out, width, rows, 0);
    for (int y = 0; y < rows; ++y) {
        // The output runs from the top down. In a bottom-up file of 16 rows, output row 0 is
        // therefore read from stored row 15.
        const std::uint8_t* row = px + row_size * static_cast<std::uint64_t>(top_down ? y : rows - 1 - y);
        for (int x = 0; x < width; ++x) {
            pf::Colour c = 0;
            if (bits <= 8) {
                unsigned index;
                // Smaller pixels are packed from the high end of the byte. At 4 bits a byte 0x3A
                // gives index 3 and then 10; at 1 bit, pixel 10 is bit 5 of the second byte.
                if (bits == 8)
                    index = row[x];
                else if (bits == 4)
                    index = (row[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F;
                else
                    index = (row[x / 8] >> (7 - x % 8)) & 1;
                // The table may be shorter than the bit count can address, so each index is
                // checked before it is looked up. By now out has its size and perhaps some pixels,
                // so a caller must not use it after a failure.
                if (index >= colours)
                    return fail(why, "a colour index past the colour table");
                // Table entries are four bytes in the order blue, green, red and one not used; the
                // colour built from them has red in its third byte.
                const std::uint8_t* q = pal + 4 * index;
                c = (static_cast<pf::Colour>(q[2]) << 16) | (q[1] << 8) | q[0];
            } else {
                const std::uint8_t* q = row + static_cast<std::size_t>(x) * (bits / 8);
                c = (static_cast<pf::Colour>(q[2]) << 16) | (q[1] << 8) | q[0];
            }
            out.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] = c;
        }
    }
    return true;
}

ButtonBitmap load_button_bitmap(const std::string& name)
{
    // The override wins, then bin/bma below the folder VRROOT names, or below root_dir when that
    // variable is not set.
    std::string folder = !bitmap_folder_override.empty()
                             ? bitmap_folder_override
                             : pf::join_path({pf::get_env("VRROOT").value_or(root_dir), "bin", "bma"});
    // The name comes from the lists file: it may not leave the bitmap folder.
    std::optional<std::string> path = name.empty() ? std::nullopt : pf::join_inside(folder, name + ".bmp");
    if (path) {
        pf::File f = pf::open_file(*path, "rb");
        if (f) {
            std::vector<std::uint8_t> bytes;
            std::uint8_t chunk[8192];
            std::size_t got;
            // Reading stops soon after the limit is passed, so at most one chunk too much is held;
            // the size test below then rejects the file.
            while ((got = std::fread(chunk, 1, sizeof chunk, f.get())) > 0 && bytes.size() <= kMaxBitmapFile)
                bytes.insert(bytes.end(), chunk, chunk + got);
            ButtonBitmap b;
            if (bytes.size() <= kMaxBitmapFile && decode_bmp(bytes.data(), bytes.size(), b.picture, nullptr)) {
                b.width = b.picture.width;
                b.height = b.picture.height;
                // Pictures at least 15 high get a margin of two pixels on every side for the
                // edges: 16 x 16 becomes a button of 20 x 20. Smaller ones keep their own size.
                if (b.height >= 15) {
                    b.width += 4;
                    b.height += 4;
                }
                return b;
            }
        }
    }
    // An empty name, a path outside the folder, an unreadable file and a bad bitmap all end here,
    // so the caller gets a drawable button in each case.
    return text_button(name);
}

// ---- Tables ----

const char* two_state_tip(int index, bool available)
{
    // Null tells bar_notify to use the button's plain tip. Otherwise the pointer leads into
    // two_state_tips and holds until the tables are loaded again.
    if (index < 0 || index >= static_cast<int>(two_state_tips.size()))
        return nullptr;
    const auto& t = two_state_tips[static_cast<std::size_t>(index)];
    return available ? t.first.c_str() : t.second.c_str();
}

// Reads the definitions anew. The buttons of the bars are given up first, because their records
// and user data are indexes into the tables cleared here; a caller must rebuild the bars
// afterwards. Returns 0, or the failure of add_window_button.
int load_bar_definitions()
{
    // Makes the serial positive, which marks the tables as loaded: 0 becomes 1, and -57 set by
    // rebuild_all_bars becomes 57, so numbering goes on where it was.
    button_serial = std::max(1, std::abs(button_serial));
    make_tool_tip();
    for (int n = 0; n < kEntryPreview; ++n) {
        if (!takes_part(n) && n != 0)
            continue;
        if (window_button_count(n) > 0) {
            int rc = add_window_button(-1, n, 0, 0, nullptr, 0);
            if (rc < 0)
                return rc;
        }
        forget_buttons_of(n);
    }
    bar_buttons.clear();
    two_state_tips.clear();
    widest_bar_button = tallest_bar_button = 0;
    std::fill(std::begin(definition_first), std::end(definition_first), 0);
    std::fill(std::begin(definition_end), std::end(definition_end), 0);
    const char* keyword = message_text(kBarKeyword);
    // Without the keyword no list can be named; the tables stay empty and bars get no definition
    // buttons.
    if (!keyword || !*keyword)
        return 0;
    for (int d = 1; d <= kMaxBarDefinitions; ++d) {
        std::string name = std::string(keyword) + std::to_string(d);
        int list = find_list(name.c_str(), 1);
        // A gap in the numbering is skipped, unlike a list that exists but is empty, which ends
        // the search.
        if (list < 0)
            continue;
        load_list(list);
        if (current_list_count == 0)
            break;  // an empty definition ends the definitions
        // Copied out first, since the current list is shared state that another load_list would
        // replace.
        std::vector<std::pair<std::string, std::string>> entries;
        for (int i = 0; i < current_list_count; ++i)
            entries.emplace_back(current_list[i].name ? current_list[i].name : "", current_list[i].value ? current_list[i].value : "");
        definition_first[d] = static_cast<int>(bar_buttons.size());
        for (const auto& [text, value] : entries) {
            // An entry reads "bitmap,tip". From "-SAVE,Save it~~Nothing to save" come the bitmap
            // SAVE, a place at the right because of the minus sign, and two tips split at the
            // "~~".
            std::string bitmap = text, tip;
            std::size_t comma = bitmap.find(',');
            if (comma != std::string::npos) {
                tip = bitmap.substr(comma + 1);
                bitmap.resize(comma);
            }
            bool right = !bitmap.empty() && bitmap[0] == '-';
            if (right)
                bitmap.erase(0, 1);
            BarButton b;
            b.bitmap = load_button_bitmap(bitmap);
            widest_bar_button = std::max(widest_bar_button, b.bitmap.width);
            tallest_bar_button = std::max(tallest_bar_button, b.bitmap.height);
            // The sign carries the side: a negative width marks a button of the right-hand group.
            // Code that needs the size must take the absolute value.
            b.width = right ? -b.bitmap.width : b.bitmap.width;
            b.height = b.bitmap.height;
            std::size_t split = tip.find("~~");
            if (split != std::string::npos) {
                two_state_tips.emplace_back(tip.substr(0, split), tip.substr(split + 2));
                b.two_state = static_cast<int>(two_state_tips.size()) - 1;
            } else {
                b.tip = tip;
            }
            b.command = value;
            bar_buttons.push_back(std::move(b));
        }
        definition_end[d] = static_cast<int>(bar_buttons.size());
    }
    return 0;
}

// ---- Layout ----

BarLayout lay_out_bar(int number, const std::int8_t* bar_set, int max_width)
{
    // The command bar is laid out in two passes: the first measures the button groups at both
    // sides, so that the Run column and the text column can be fitted between them, and the second
    // places the buttons. Other bars need only the second.
    BarLayout lay;
    const bool command = number == kEntryCommand;
    // A negative slot means the same definition at the start of a new row, so -3 and 3 both give
    // 3. The clamp keeps the result inside the range tables.
    auto definition = [](int v) { return std::clamp(v < 0 ? -v : v, 0, kMaxBarDefinitions); };
    if (command) {
        int left = 0, right = 0;
        // Each side must be as wide as its widest row, so the row's sums are folded into the
        // maxima before they start again at 0.
        auto end_row = [&] {
            lay.left = std::max(lay.left, left);
            lay.right = std::max(lay.right, right);
            left = right = 0;
        };
        for (int i = 0; i < 8 && bar_set[i] != 0; ++i) {
            if (bar_set[i] < 0)
                end_row();
            int d = definition(bar_set[i]);
            bool in_right = false;
            for (int b = definition_first[d]; b < definition_end[d]; ++b) {
                const BarButton& bb = bar_buttons[static_cast<std::size_t>(b)];
                // The first right-hand button adds a gap of 4, and every later button of that
                // definition counts as right whatever its sign. Widths 20, -20, 20 give left 20
                // and right 44.
                if (bb.width < 0 && !in_right) {
                    in_right = true;
                    right += -bb.width + 4;
                } else if (in_right) {
                    right += std::abs(bb.width);
                } else {
                    left += bb.width;
                }
            }
        }
        end_row();
        // Must come before the loop below, which takes the Run column's size from these pictures.
        load_run_bitmaps();
        bool any_run = false;
        int widest = 0, tallest = 0;
        for (const ButtonBitmap& b : run_bitmaps)
            if (!b.text_button) {
                any_run = true;
                widest = std::max(widest, b.width);
                tallest = std::max(tallest, b.height);
            }
        if (any_run) {
            lay.run_width = widest + 4;
            lay.run_height = tallest + 4;
        } else {
            lay.run_width = widest_bar_button;
            lay.run_height = tallest_bar_button;
        }
        // For a width of 600, left 100, right 44 and a Run column of 24, Run starts at 100 and the
        // text at 126, 420 wide. The text then ends at 546, before the right-hand buttons at 552.
        lay.run_x = lay.left;
        lay.text_x = lay.run_width + lay.left + 2;
        lay.text_width = any_run ? max_width - lay.run_width - lay.right - lay.left - 12
                                 : max_width - lay.right - lay.left - widest_bar_button - 12;
    }
    int top = number == kEntryMain ? 3 : command ? 2 : 1;
    int x = 0, row_height = 0;
    for (int i = 0; i < 8; ++i) {
        int v = bar_set[i];
        if (v == 0)
            continue;
        // A new row starts only when the current one holds buttons, so a negative first slot
        // leaves no empty row. Rows of the command bar overlap by one pixel, and those of entries
        // 1 and 2 are two apart.
        if (v < 0 && row_height > 0) {
            x = 0;
            top += row_height + (command ? -1 : (number == 1 || number == 2) ? 2 : 0);
            row_height = 0;
        }
        int d = definition(v);
        bool right_started = false;
        for (int b = definition_first[d]; b < definition_end[d]; ++b) {
            const BarButton& bb = bar_buttons[static_cast<std::size_t>(b)];
            // Buttons stand on the bottom of the row, as high as it is so far: after one of 20, a
            // button of 14 starts 6 pixels below the top.
            row_height = std::max(row_height, bb.height);
            if (command && bb.width < 0 && !right_started) {
                right_started = true;
                // Jumps to the right-hand column measured in the first pass; the buttons after it
                // follow on from there.
                x = max_width - lay.right - 4;
            }
            int w = std::abs(bb.width);
            lay.buttons.push_back({b, pf::Rect{x, top + row_height - bb.height, x + w, top + row_height}});
            // Small buttons are kept one pixel apart, while taller ones touch.
            x += w + (bb.height <= 14 ? 1 : 0);
        }
    }
    // The command bar has a height even without buttons. Any other bar gets one only when its
    // first slot is used.
    if (command)
        lay.height = top + row_height + 3;
    else if (bar_set[0] != 0)
        lay.height = top + row_height + 1 + (number == kEntryMain ? 1 : 0);
    return lay;
}

// Builds the bar of one entry from nothing: the old buttons go, then the bar window is made if
// needed, the layout is computed and a window is created and registered per button. Returns 0 or a
// negative failure.
int build_button_bars(int number)
{
    if (number < 0 || number >= kEntryPreview || number == kEntryPickList || number == kEntryEditor || number == kEntrySliders)
        return 0;
    // Loads the tables on the first build and after rebuild_all_bars has made the serial negative.
    if (button_serial <= 0) {
        int rc = load_bar_definitions();
        if (rc < 0)
            return rc;
    }
    WindowRecord& e = window_table[number];
    if (window_button_count(number) > 0) {
        int rc = add_window_button(-1, number, 0, 0, nullptr, 0);
        if (rc < 0)
            return rc;
    }
    forget_buttons_of(number);
    pf::Win owner = number == kEntryMain ? get_main_window() : e.window;
    // A bar window is made only for an entry with definitions, except for the command entry, whose
    // bar also holds the Run column.
    if (!e.bar && owner && (e.bar_set[0] != 0 || number == kEntryCommand))
        e.bar = create_bar_window(owner, number);
    BarLayout lay = lay_out_bar(number, e.bar_set, e.max_track_width);
    if (number == kEntryCommand)
        place_command_bar(lay);
    int count = 0;
    if (e.bar) {
        for (const PlacedButton& p : lay.buttons) {
            const BarButton& bb = bar_buttons[static_cast<std::size_t>(p.button)];
            // Ids count up from 20 in each bar, so they are unique only together with the bar;
            // bar_command compares both.
            pf::Win w = pf::create_window(0, "Button", bb.tip, pf::kWsChild | pf::kWsVisible, p.rect.left, p.rect.top,
                                          p.rect.width(), p.rect.height(), e.bar, 0, 20 + count);
            if (!w)
                return -10;
            // Stored one higher, so that button 0 differs from a window without user data.
            pf::set_user_data(w, p.button + 1);
            if (add_window_button(0, number, w, e.bar, bb.command.c_str(), button_serial++) < 0)
                return -10;
            // count must be the button's number in the registry as well, since clicks and
            // refreshes pass it there. It holds because every window created here is registered in
            // the same order.
            button_windows.push_back({w, number, count, p.button, command_available(bb.command)});
            make_tool_tip();
            // The last argument marks a tip with two texts, for which bar_notify picks the one
            // that fits the button's state.
            pf::tool_tip_add(tool_tip, w, bb.tip, bb.two_state >= 0);
            draw_bitmap_button(w, kButtonFlat, button_windows.back().enabled ? 1 : 0);
            ++count;
        }
    }
    e.bar_height = number == kEntryCommand ? std::max(lay.height, command_bar_height) : lay.height;
    if (e.bar) {
        pf::Rect c = pf::client_rect(owner);
        pf::move_window(e.bar, 0, 0, c.right, e.bar_height);
        pf::show_window(e.bar, e.bar_height > 0 ? pf::kShowNoActivate : pf::kShowHide);
        // The owner's size has not changed, but the message makes it arrange its contents again
        // for the new bar height.
        if (owner)
            pf::send_message(owner, pf::kWmSize, pf::kSizeRestored, pf::make_size(c.right, c.bottom));
    }
    menu_refresh_requested = true;
    return 0;
}

// The negative serial makes the first bar built load the definitions again. That load turns it
// positive, so the remaining bars share the same new tables.
int rebuild_all_bars()
{
    button_serial = -std::abs(button_serial);
    for (int n = 0; n < kEntryPreview; ++n) {
        if (n == kEntryPickList || n == kEntryEditor || n == kEntrySliders || !takes_part(n))
            continue;
        WindowRecord& e = window_table[n];
        // Taken before the build, which overwrites it; a bar going from 24 to 44 makes its window
        // 20 taller.
        int before = e.bar_height;
        if (build_button_bars(n) < 0)
            return -10;
        int change = e.bar_height - before;
        // The window grows or shrinks with its bar, so that the client area keeps its size.
        if (change != 0 && e.window && n != kEntryMain) {
            pf::Rect r = pf::window_rect(e.window);
            pf::move_window(e.window, r.left, r.top, r.width(), r.height() + change);
        }
    }
    return 0;
}

// Brings the pictures in line with the registry's button states. Buttons for which
// window_button_state reports false are left as they are drawn.
void refresh_button_states()
{
    for (int n = 0; n < kEntryPreview; ++n) {
        if (n > 3 && !(n >= kEntryFirstGraphics && window_table[n].window))
            continue;
        for (int k = 0, count = window_button_count(n); k < count; ++k) {
            int enabled = 0;
            if (!window_button_state(n, k, &enabled))
                continue;
            for (ButtonWindow& b : button_windows)
                if (b.entry == n && b.number == k && b.index >= 0) {
                    b.enabled = enabled != 0;
                    // A held button is drawn pressed again, otherwise the refresh would make it
                    // look released.
                    draw_bitmap_button(b.window, b.window == held_button ? kButtonPressed : kButtonFlat, b.enabled ? 1 : 0);
                }
        }
    }
}

// ---- Drawing and commands ----

void draw_bitmap_button(pf::Win button, int state, int mode)
{
    const ButtonWindow* b = button_window_of(button);
    // A window without a record is still drawn, as a plain face with the edges its state asks for.
    const ButtonBitmap* bm = b ? bitmap_of(*b) : nullptr;
    // Buttons have no painting procedure of their own: what is drawn here is their picture, so
    // a pending repaint (which would clear it) is settled first.
    pf::update_window(button);
    pf::Raster& r = pf::window_raster(button);
    if (r.width <= 0 || r.height <= 0)
        return;
    const pf::Colour face = pf::sys_colour(pf::kColourButtonFace);
    pf::fill_rect(r, 0, 0, r.width - 1, r.height - 1, face);
    // Mode 0 draws greyed and a positive mode draws normally; a negative one goes by the button's
    // own record.
    bool greyed = mode == 0 || (mode < 0 && b && !b->enabled);
    if (bm && bm->picture.width > 0) {
        // A pressed picture moves one pixel right and down: 16 wide in a button of 20, it starts
        // at 3 instead of 2.
        int shift = state == kButtonPressed ? 1 : 0;
        int x0 = (r.width - bm->picture.width) / 2 + shift, y0 = (r.height - bm->picture.height) / 2 + shift;
        for (int y = 0; y < bm->picture.height; ++y)
            for (int x = 0; x < bm->picture.width; ++x) {
                pf::Colour c = bm->picture.pixels[static_cast<std::size_t>(y) * bm->picture.width + x];
                if (!greyed) {
                    pf::set_pixel(r, x0 + x, y0 + y, c);
                } else if (c != face) {
                    // An embossed copy of the picture's shape: highlight under, shadow above.
                    pf::set_pixel(r, x0 + x + 1, y0 + y + 1, pf::sys_colour(pf::kColourButtonHighlight));
                }
            }
        // The shadow needs a pass of its own after the whole highlight; in a single loop the
        // highlight of one pixel would cover the shadow of its neighbour.
        if (greyed)
            for (int y = 0; y < bm->picture.height; ++y)
                for (int x = 0; x < bm->picture.width; ++x)
                    if (bm->picture.pixels[static_cast<std::size_t>(y) * bm->picture.width + x] != face)
                        pf::set_pixel(r, x0 + x, y0 + y, pf::sys_colour(pf::kColourButtonShadow));
    }
    if (state == kButtonFlat)
        return;
    // Light comes from the upper left, so a raised button has light top and left edges; swapping
    // the two colours makes it look sunken.
    pf::Colour light = pf::sys_colour(pf::kColourButtonHighlight), dark = pf::sys_colour(pf::kColourWindowFrame);
    if (state == kButtonPressed)
        std::swap(light, dark);
    pf::fill_rect(r, 0, 0, r.width - 1, 0, light);
    pf::fill_rect(r, 0, 0, 0, r.height - 1, light);
    pf::fill_rect(r, 0, r.height - 1, r.width - 1, r.height - 1, dark);
    pf::fill_rect(r, r.width - 1, 0, r.width - 1, r.height - 1, dark);
}

void release_pressed_button()
{
    if (held_button) {
        const ButtonWindow* b = button_window_of(held_button);
        draw_bitmap_button(held_button, kButtonFlat, b && b->enabled ? 1 : 0);
        held_button = 0;
    }
    // The keyboard goes back to the command line even when no button was held.
    if (pf::Win line = command_line_window())
        pf::set_focus(line);
}

int show_help_topic(int context)
{
    if (context == 8191)
        return -100;
    // Context 0 asks for the topic of the current command, whose number is read from its command
    // table text. No table, no text or the number 0 all give -100.
    if (context == 0) {
        if (command_table_flags(current_command) < 0)
            return -100;
        const char* text = ctable_find_text(91, '[');
        context = text ? std::atoi(text) : 0;
        if (context == 0)
            return -100;
    }
    return open_help(1, context);
}

std::intptr_t bar_command(pf::Win bar, pf::WParam wparam)
{
    // The id alone decides: the command line's own notifications first, then 16 to 18 for Run,
    // Cancel and Help, and 20 to 1019 for definition buttons. Other ids are ignored.
    int id = pf::low_word(wparam);
    if (const pf::Win line = command_line_window(); line && id == pf::control_id(line) && pf::high_word(wparam) >= pf::kEnSetFocus) {
        // The mouse in the command line: it takes the keyboard, and the selection it made is
        // the line's (its anchor first, the end that moves last).
        if (pf::high_word(wparam) == pf::kEnSetFocus)
            input_focus_window = line;
        int start = 0, end = 0;
        pf::edit_selection(line, start, end);
        const int caret = pf::edit_caret(line);
        // The caret marks the end that moves. With 3 to 8 selected and the caret at 3, the start
        // becomes 8 and the end 3; with the caret at 8 they are 3 and 8.
        pf::ui_command_line.sel_start = caret == start ? end : start;
        pf::ui_command_line.sel_end = caret;
        return 0;
    }
    if (id == 16) {
        accept_or_close_level();
    } else if (id == 17) {
        cancel_input();
    } else if (id == 18) {
        // Help looks at the first word typed: "plot(x)" gives "plot". A line that is empty or
        // starts with a separator gives no name and goes on to the general cases.
        std::string text = pf::ui_command_line.text;
        std::size_t end = text.find_first_of(" (;,");
        std::string name = text.substr(0, end);
        int value = name.empty() ? 0 : lookup_name(name.c_str());
        if (value > 0 && value < 8192) {
            std::string longest = name_of_value(value, 0, 1);
            // Pages are grouped by first letter: a full name PLOT gives the topic cmdP/PLOT.htm.
            std::string topic = std::string("cmd") + static_cast<char>(longest.empty() ? '?' : longest[0]) + "/" + longest + ".htm";
            output_line((std::string("[help] ") + help_file_path() + " " + topic).c_str());
        } else if (flag_test(2)) {
            show_help_topic(0);
        } else {
            open_help(0, 0);
        }
    } else if (id >= 20 && id <= 1019) {
        ButtonWindow* b = nullptr;
        for (ButtonWindow& k : button_windows)
            if (k.index >= 0 && pf::parent_of(k.window) == bar && pf::control_id(k.window) == id)
                b = &k;
        // Done before the checks, so a click on a greyed button also returns the keyboard to the
        // command line.
        if (pf::Win line = command_line_window())
            pf::set_focus(line);
        if (!b || !b->enabled)
            return 0;
        // A nonzero answer means the button is to stay down: it is drawn pressed and its command
        // is not run here. Zero runs the command at once.
        if (window_button_click(b->entry, b->number) != 0) {
            held_button = b->window;
            draw_bitmap_button(b->window, kButtonPressed, 1);
            return 0;
        }
        // b points into button_windows, which a rebuild of the bars changes, so nothing may use it
        // once the command has run.
        run_window_button_command(b->entry, b->number);
    }
    return 0;
}

// ---- The prompt label and its scroll bar ----

namespace {

std::string prompt_lines[2];
// How many characters are scrolled off at the left, the same for both lines.
int prompt_offset = 0;

// The command bar's prompt label (its first label that is not the message line) and scroll bar.
void prompt_controls(pf::Win& label, pf::Win& scroll)
{
    label = scroll = 0;
    const WindowRecord& e = window_table[kEntryCommand];
    if (!e.bar)
        return;
    for (pf::Win k : pf::children_of(e.bar)) {
        if (pf::control_id(k) == 19)
            scroll = k;
        else if (!label && pf::window_class(k) == "Static" && k != window_table[0].message_line)
            label = k;
    }
}

// The part of a prompt line from the offset on.
std::string from_offset(const std::string& line)
{
    // The two lines share one offset, so the shorter may be scrolled away entirely; it then shows
    // as empty.
    return prompt_offset < static_cast<int>(line.size()) ? line.substr(static_cast<std::size_t>(prompt_offset)) : "";
}

bool rest_too_wide(int width)
{
    return pf::text_extent(pf::kFontVariable, from_offset(prompt_lines[0])) > width ||
           pf::text_extent(pf::kFontVariable, from_offset(prompt_lines[1])) > width;
}

void show_prompt_lines()
{
    pf::Win label = 0, scroll = 0;
    prompt_controls(label, scroll);
    if (!label)
        return;
    pf::set_window_text(label, from_offset(prompt_lines[0]) + "\n" + from_offset(prompt_lines[1]));
    pf::invalidate(label);
}

}  // namespace

void show_prompt_label(const char* text)
{
    std::string t = text ? text : "";
    const std::size_t nl = t.find('\n');
    prompt_lines[0] = t.substr(0, nl);
    // Only two lines are kept: "A\nB\nC" gives A and B, and the rest is dropped.
    prompt_lines[1] = nl == std::string::npos ? "" : t.substr(nl + 1, t.find('\n', nl + 1) - nl - 1);
    // Must be reset before the width is tested, or the new prompt would be measured from the old
    // one's offset.
    prompt_offset = 0;
    pf::Win label = 0, scroll = 0;
    prompt_controls(label, scroll);
    if (!label)
        return;
    // The scroll bar shows while a line is wider than the text column; the message line makes
    // room for it.
    const int width = pf::client_rect(label).width();
    const bool wide = rest_too_wide(width);
    // Acts only on a change, so the message line is not moved for every prompt.
    if (scroll && wide != pf::is_visible(scroll)) {
        pf::show_window(scroll, wide ? pf::kShowNoActivate : pf::kShowHide);
        if (pf::Win message = window_table[0].message_line) {
            const int arrow = pf::metric(pf::kScrollArrowWidth);
            pf::Rect m = pf::window_rect(message);
            pf::move_window(message, m.left, m.top, wide ? width - 2 * arrow - 17 : width, m.height());
        }
    }
    show_prompt_lines();
}

// Moves the prompt by one character per arrow click. False means that nothing moved: no label,
// another scroll code, or the end reached in that direction.
bool scroll_prompt(int code)
{
    pf::Win label = 0, scroll = 0;
    prompt_controls(label, scroll);
    if (!label)
        return false;
    // Scrolling right ends as soon as the rest of both lines fits the label.
    if (code == pf::kSbLineDown && rest_too_wide(pf::client_rect(label).width()))
        ++prompt_offset;
    else if (code == pf::kSbLineUp && prompt_offset > 0)
        --prompt_offset;
    else
        return false;
    show_prompt_lines();
    return true;
}

pf::Win bar_tool_tip() { return pf::is_window(tool_tip) ? tool_tip : 0; }

// Gives the button registry its way to remove windows and tips. The tip window is looked up at
// each call, so the hooks can be installed before it exists.
void install_bar_button_hooks()
{
    button_hooks.destroy_button = [](int w) { pf::destroy_window(static_cast<pf::Win>(w)); };
    button_hooks.delete_tool_tip = [](int, int w) { pf::tool_tip_remove(bar_tool_tip(), static_cast<pf::Win>(w)); };
}

std::intptr_t bar_notify(pf::Win, pf::LParam lparam)
{
    auto* n = reinterpret_cast<pf::ToolTipNotify*>(lparam);
    if (!n || n->tip != tool_tip)
        return 0;
    const ButtonWindow* b = button_window_of(n->tool);
    if (!b)
        return 0;
    const bool definition = b->index >= 0;
    switch (n->code) {
    case pf::kTipGetText:
        if (definition) {
            const BarButton& bb = bar_buttons[static_cast<std::size_t>(b->index)];
            const char* t = two_state_tip(bb.two_state, b->enabled);
            // A button without a pair of tips gets null from two_state_tip and shows its plain
            // one.
            n->text = t ? t : bb.tip;
        }
        return 0;
    case pf::kTipShow:
    case pf::kTipPop:
        // A held button stays pressed; a greyed definition button is not raised.
        if (n->tool == held_button || (definition && !b->enabled))
            return 0;
        // Greyed definition buttons have already left above, so mode 1 is right for the rest; Run,
        // Cancel and Help go by their record.
        draw_bitmap_button(n->tool, n->code == pf::kTipShow ? kButtonRaised : kButtonFlat, definition ? 1 : -1);
        return 0;
    default:
        return 0;
    }
}

std::intptr_t bar_draw_item(pf::Win, pf::LParam lparam)
{
    auto* d = reinterpret_cast<pf::DrawItem*>(lparam);
    if (!d)
        return 0;
    const ButtonWindow* b = button_window_of(d->item);
    if (!b)
        return 0;
    // Splits the buttons into those of a definition, drawn from their enabled mark and the held
    // button, and the others, drawn from the selected flag.
    const bool definition = d->id >= 20 && d->id <= 1019 && b->index >= 0;
    const bool held = d->item == held_button;
    if (d->action == pf::kDrawEntire) {
        if (definition)
            draw_bitmap_button(d->item, held ? kButtonPressed : kButtonFlat, b->enabled ? 1 : 0);
        else if (d->id >= 13 && d->id <= 1022)
            draw_bitmap_button(d->item, d->selected ? kButtonPressed : kButtonFlat, -1);
        return 1;
    }
    if (d->action == pf::kDrawSelect) {
        // A held or greyed definition button keeps its picture, but the request still counts as
        // handled.
        if (!definition)
            draw_bitmap_button(d->item, d->selected ? kButtonPressed : kButtonFlat, -1);
        else if (b->enabled && !held)
            draw_bitmap_button(d->item, d->selected ? kButtonPressed : kButtonFlat, 1);
        return 1;
    }
    return 0;
}

// Presses a button from text such as "2 run" or "1 3", an entry and then a word or a number
// counted from 1. Returns an empty string, or the reason why nothing was pressed.
std::string button_direction(const std::string& rest)
{
    char word[32] = "";
    int entry = -1;
    if (std::sscanf(rest.c_str(), "%d %31s", &entry, word) != 2 || entry < 0 || entry >= kWindowEntries)
        return "\\button needs an entry and a button number";
    const WindowRecord& e = window_table[entry];
    if (!e.bar)
        return "entry " + std::to_string(entry) + " has no button bar";
    int id = 0;
    if (strcasecmp(word, "run") == 0) id = 16;
    else if (strcasecmp(word, "cancel") == 0) id = 17;
    else if (strcasecmp(word, "help") == 0) id = 18;
    else {
        int n = std::atoi(word);
        // A word that is no number becomes 0 here and is refused together with numbers out of
        // range.
        if (n < 1 || n > window_button_count(entry))
            return "entry " + std::to_string(entry) + " has no button " + word;
        // Button 3 has the id 22, as build_button_bars numbers them from 20.
        id = 20 + n - 1;
    }
    // Sent as the bar's own command message, so it takes the same way as a click.
    pf::send_message(e.bar, pf::kWmCommand, pf::make_wparam(id, 0), 0);
    return "";
}

// Forgets the state without destroying a window. The serial of 0 makes the next build load the
// definitions again, and the cleared tip handle lets make_tool_tip create a new one.
void reset_button_bars_for_tests()
{
    bar_buttons.clear();
    two_state_tips.clear();
    button_windows.clear();
    button_serial = 0;
    widest_bar_button = tallest_bar_button = 0;
    std::fill(std::begin(definition_first), std::end(definition_first), 0);
    std::fill(std::begin(definition_end), std::end(definition_end), 0);
    run_bitmaps_loaded = false;
    held_button = 0;
    tool_tip = 0;
    prompt_lines[0].clear();
    prompt_lines[1].clear();
    prompt_offset = 0;
}

}  // namespace vr
