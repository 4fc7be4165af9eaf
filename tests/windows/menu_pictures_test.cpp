// Pictures of the menus and bars, headless: the main frame with its File drop-down open, the
// command bar with a prompt on its label, and the tip window. Pixel probes at places worked out
// from the fixed metrics and the UI fonts, and each picture against its golden.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "framework/command/command_line.h"
#include "framework/command/lists.h"
#include "framework/command/main_loop.h"
#include "framework/command/message_line.h"
#include "framework/command/prompting.h"
#include "framework/command/message_texts.h"
#include "framework/command/preferences.h"
#include "framework/windows/button_bars.h"
#include "framework/windows/menus.h"
#include "framework/windows/presented_menus.h"
#include "framework/windows/text_views.h"
#include "framework/windows/window_procedures.h"
#include "framework/windows/tip_of_day.h"
#include "framework/windows/window_table.h"
#include "platform/env.h"
#include "platform/painter.h"
#include "platform/presenter.h"
#include "platform/ui_fonts.h"
#include "platform/ui_metrics.h"
#include "tests/command/typed_lines.h"
#include "tests/windows/golden_pictures.h"

namespace {

using namespace vr;

class MenuPictures : public ::testing::Test {
protected:
    test::TypedLines typed;
    void SetUp() override
    {
        std::string why;
        if (!pf::load_ui_fonts(std::string(VORN_BUILD_ROOT) + "/bin/tvo/vrfonts.bin", why))
            GTEST_SKIP() << "no UI font file: " << why;
        typed.open({});
        if (HasFatalFailure())
            return;
        reset_window_table_for_tests();
        reset_button_bars_for_tests();
        reset_menus_for_tests();
        reset_tip_of_day_for_tests();
        command_line_reset();
        pf::set_env("VRROOT", VORN_BUILD_ROOT);
        init_text_views();
        ASSERT_EQ(create_main_window(1), 0);
        ASSERT_EQ(register_window_classes(), 0);
        ASSERT_EQ(layout_preferences(), 0);
        place_main_frame();
        close_splash();
        show_window_entry(1, kEntryCommand);
        ASSERT_EQ(lists_reset_string_pool(), 0);
        ASSERT_NE(build_menu(message_text(kMainMenuName), get_main_window(), 1), 0);
        pf::set_overlay_painter(paint_menus);
    }
    void TearDown() override
    {
        pf::set_overlay_painter(nullptr);
        reset_tip_of_day_for_tests();
        reset_button_bars_for_tests();
        reset_menus_for_tests();
        reset_window_table_for_tests();
        pf::ui_reset();
        typed.close();
    }
    static bool any_pixel(const pf::Raster& r, const pf::Rect& in, pf::Colour c)
    {
        for (int y = in.top; y < in.bottom; ++y)
            for (int x = in.left; x < in.right; ++x)
                if (pf::get_pixel(r, x, y) == c)
                    return true;
        return false;
    }
};

TEST_F(MenuPictures, MainFrameWithTheFileDropDownOpen)
{
    ASSERT_EQ(menu_direction("File"), "");
    MenuPictureLayout lay = menu_picture_layout();
    // The maximised main frame's client area starts under its 18-pixel caption; the menu bar is
    // one variable-font line (14) and 5 high; titles are their label and 6 on each side.
    EXPECT_EQ(lay.bar, (pf::Rect{0, 18, 1280, 37}));
    int file_w = pf::text_extent(pf::kFontVariable, "File") + 12;
    EXPECT_EQ(lay.titles[0], (pf::Rect{0, 18, file_w, 37}));
    EXPECT_EQ(lay.titles[1].left, file_w);
    // The drop-down hangs under the title: rows of 14 + 4, separators 7.
    ASSERT_EQ(lay.rows.size(), menu_of(menu_of(main_menu)->items[0].submenu)->items.size());
    EXPECT_EQ(lay.drop_down.left, 0);
    EXPECT_EQ(lay.drop_down.top, 37);
    EXPECT_EQ(lay.rows[0], (pf::Rect{1, 38, lay.drop_down.right - 1, 56}));
    EXPECT_EQ(lay.rows[1].top, 56);

    pf::Raster desk;
    pf::compose_desktop(desk);
    const pf::Colour face = pf::sys_colour(pf::kColourButtonFace), black = pf::sys_colour(pf::kColourButtonText),
                     shadow = pf::sys_colour(pf::kColourButtonShadow);
    EXPECT_EQ(pf::get_pixel(desk, 1270, 20), face);                                       // the bar's empty end
    EXPECT_EQ(pf::get_pixel(desk, 1, 19), pf::sys_colour(pf::kColourHighlight));          // the open title
    EXPECT_EQ(pf::get_pixel(desk, 0, 60), pf::sys_colour(pf::kColourButtonHighlight));    // drop-down's left edge
    EXPECT_EQ(pf::get_pixel(desk, lay.drop_down.right - 1, 60), pf::sys_colour(pf::kColourWindowFrame));
    // "&New lens": the N underlined one pixel under the baseline (row top + 2 + ascent 12).
    int x0 = 1 + 18;
    int n_w = pf::text_extent(pf::kFontVariable, "N");
    for (int x = x0; x < x0 + n_w; ++x)
        EXPECT_EQ(pf::get_pixel(desk, x, 38 + 2 + 12 + 1), black) << x;
    EXPECT_TRUE(any_pixel(desk, lay.rows[0], black));
    // The shortcut "C N" stands at the right of its row.
    int sc_left = lay.rows[0].right - 18 - pf::text_extent(pf::kFontVariable, "C N");
    EXPECT_TRUE(any_pixel(desk, pf::Rect{sc_left, 38, lay.rows[0].right - 18, 56}, black));
    // The empty recent-file items are greyed: shadow-coloured text, nothing black.
    const Menu* file = menu_of(menu_of(main_menu)->items[0].submenu);
    int recent_row = -1;
    for (std::size_t i = 0; i < file->items.size(); ++i)
        if (file->items[i].id && menu_commands[file->items[i].id - 1].rfind("open . str_pref", 0) == 0) {
            recent_row = static_cast<int>(i);
            break;
        }
    ASSERT_GE(recent_row, 0);
    const pf::Rect& rr = lay.rows[static_cast<std::size_t>(recent_row)];
    EXPECT_TRUE(any_pixel(desk, rr, shadow));
    EXPECT_FALSE(any_pixel(desk, rr, black));
    test::expect_golden(desk, "desktop_file_menu");
}

// Under a presenter with a pointer the bar is always drawn on the main frame's picture, a press
// on a title opens its drop-down, a press on an item runs its command and a press elsewhere only
// closes the menu.
TEST_F(MenuPictures, PresentedMenuBarTakesPresses)
{
    install_presented_menus();
    pf::Win frame = get_main_window();
    pf::Point origin = pf::client_to_screen(frame, pf::Point{0, 0});
    MenuPictureLayout lay = menu_picture_layout();
    ASSERT_GE(lay.titles.size(), 2u);
    // The frame's own bar and the MDI client make room for the menu bar.
    pf::Rect cl = pf::client_rect(frame);
    pf::send_message(frame, pf::kWmSize, 0, pf::make_size(cl.width(), cl.height()));
    EXPECT_EQ(pf::window_rect(get_mdi_client()).top, lay.bar.height() + window_table[0].bar_height);
    pf::Raster pic;
    pf::compose_client(pic, frame);
    EXPECT_EQ(pf::get_pixel(pic, 1270, 2), pf::sys_colour(pf::kColourButtonFace));
    EXPECT_TRUE(any_pixel(pic, pf::Rect{lay.titles[1].left, 0, lay.titles[1].right, lay.bar.height()},
                          pf::sys_colour(pf::kColourButtonText)));
    pf::ClickState clicks;
    auto press = [&](pf::Point screen) {
        pf::Point at{screen.x - origin.x, screen.y - origin.y};
        pf::route_button(clicks, frame, at, 1, true, pf::kMkLButton, 1000);
        pf::route_button(clicks, frame, at, 1, false, 0, 1010);
    };
    auto centre = [](const pf::Rect& r) { return pf::Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; };
    press(centre(lay.titles[1]));
    EXPECT_EQ(open_drop_down_index(), 1);
    std::vector<pf::PresenterHooks::Item> items = pf::presenter_hooks.layout_items(frame);
    const pf::PresenterHooks::Item* item = nullptr;
    for (const auto& it : items)
        if (it.what == "menu-item Lens/Paraxial constants")
            item = &it;
    ASSERT_NE(item, nullptr);
    pending_command = nullptr;
    press(centre(item->rect));
    EXPECT_STREQ(pending_command ? pending_command : "(none)", "paraxial_constants");
    EXPECT_EQ(open_drop_down_index(), -1);
    pending_command = nullptr;
    press(centre(lay.titles[0]));
    EXPECT_EQ(open_drop_down_index(), 0);
    press(centre(lay.titles[0]));  // the open title again: closed
    EXPECT_EQ(open_drop_down_index(), -1);
    press(centre(lay.titles[0]));
    press(pf::Point{1000, 700});   // elsewhere: closed, nothing run
    EXPECT_EQ(open_drop_down_index(), -1);
    EXPECT_EQ(pending_command, nullptr);
    pf::presenter_hooks = pf::PresenterHooks{};
    menu_bar_always_shown = false;
    pf::send_message(frame, pf::kWmSize, 0, pf::make_size(cl.width(), cl.height()));
    EXPECT_EQ(pf::window_rect(get_mdi_client()).top, window_table[0].bar_height);
}

// The keys and the pointer on an open drop-down: Up and Down move the mark over the items that
// can be chosen (wrapping), the pointer marks the item under it, Left and Right open the titles
// beside, a mnemonic or Enter runs the item, Escape closes the menu; the marked row is painted in
// the highlight colour.
TEST_F(MenuPictures, PresentedDropDownTakesKeysAndMarksTheRowUnderThePointer)
{
    install_presented_menus();
    pf::Win frame = get_main_window();
    const pf::Point origin = pf::client_to_screen(frame, pf::Point{0, 0});
    const Menu* bar = menu_of(main_menu);
    ASSERT_NE(bar, nullptr);
    ASSERT_GE(bar->items.size(), 3u);
    auto key = [](int kind, int code) {
        pf::UiEvent e;
        e.kind = kind;
        e.code = code;
        return pf::presenter_hooks.key(e);
    };
    // The rows that can be chosen, found here from the menu's items.
    const Menu* lens = menu_of(bar->items[1].submenu);
    ASSERT_NE(lens, nullptr);
    std::vector<int> usable;
    int paraxial = -1;
    for (std::size_t i = 0; i < lens->items.size(); ++i)
        if (!lens->items[i].separator && !lens->items[i].greyed) {
            usable.push_back(static_cast<int>(i));
            if (paraxial < 0 && menu_mnemonic(lens->items[i].text) == 'P')
                paraxial = static_cast<int>(i);
        }
    ASSERT_GE(usable.size(), 3u);
    EXPECT_FALSE(key(pf::kUiKeyDown, pf::kKeyDown)) << "no drop-down open: the keys are the program's";
    open_drop_down(1);
    EXPECT_EQ(drop_down_highlight(), -1);
    EXPECT_TRUE(key(pf::kUiKeyDown, pf::kKeyDown));
    EXPECT_EQ(drop_down_highlight(), usable[0]);
    EXPECT_TRUE(key(pf::kUiKeyDown, pf::kKeyDown));
    EXPECT_EQ(drop_down_highlight(), usable[1]);
    EXPECT_TRUE(key(pf::kUiKeyDown, pf::kKeyUp));
    EXPECT_TRUE(key(pf::kUiKeyDown, pf::kKeyUp));
    EXPECT_EQ(drop_down_highlight(), usable.back()) << "up from the first wraps to the last";
    EXPECT_TRUE(key(pf::kUiKeyUp, pf::kKeyUp)) << "key ups are the menu's too";
    // The pointer over a row marks it, and the picture shows it.
    MenuPictureLayout lay = menu_picture_layout();
    const pf::Rect row = lay.rows[static_cast<std::size_t>(usable[2])];
    EXPECT_TRUE(pf::presenter_hooks.pointer_motion(frame, pf::Point{row.left + 5, (row.top + row.bottom) / 2}));
    EXPECT_EQ(drop_down_highlight(), usable[2]);
    pf::Raster pic;
    pf::compose_client(pic, frame);
    EXPECT_EQ(pf::get_pixel(pic, row.left + 2 - origin.x, row.top + 1 - origin.y), pf::sys_colour(pf::kColourHighlight));
    const pf::Rect other = lay.rows[static_cast<std::size_t>(usable[0])];
    EXPECT_NE(pf::get_pixel(pic, other.left + 2 - origin.x, other.top + 1 - origin.y), pf::sys_colour(pf::kColourHighlight));
    EXPECT_FALSE(pf::presenter_hooks.pointer_motion(frame, pf::Point{1000, 700})) << "off the menu the move is the window's";
    EXPECT_EQ(drop_down_highlight(), -1);
    // Right opens the next title's drop-down with its first row marked; Left comes back.
    EXPECT_TRUE(key(pf::kUiKeyDown, pf::kKeyRight));
    EXPECT_EQ(open_drop_down_index(), 2);
    EXPECT_GE(drop_down_highlight(), 0);
    EXPECT_TRUE(key(pf::kUiKeyDown, pf::kKeyLeft));
    EXPECT_EQ(open_drop_down_index(), 1);
    // A mnemonic runs its item; Enter runs the marked one; Escape closes and runs nothing.
    ASSERT_GE(paraxial, 0);
    pending_command = nullptr;
    EXPECT_TRUE(key(pf::kUiChar, 'p'));
    EXPECT_STREQ(pending_command ? pending_command : "(none)", menu_commands[lens->items[static_cast<std::size_t>(paraxial)].id - 1].c_str());
    EXPECT_EQ(open_drop_down_index(), -1);
    pending_command = nullptr;
    open_drop_down(1);
    key(pf::kUiKeyDown, pf::kKeyDown);
    EXPECT_TRUE(key(pf::kUiKeyDown, pf::kKeyEnter));
    EXPECT_STREQ(pending_command ? pending_command : "(none)", menu_commands[lens->items[static_cast<std::size_t>(usable[0])].id - 1].c_str());
    pending_command = nullptr;
    open_drop_down(1);
    EXPECT_TRUE(key(pf::kUiKeyDown, pf::kKeyEscape));
    EXPECT_EQ(open_drop_down_index(), -1);
    EXPECT_EQ(pending_command, nullptr);
    pf::presenter_hooks = pf::PresenterHooks{};
    menu_bar_always_shown = false;
}

// An entry of a drop-down that holds a submenu: the pointer over it opens the submenu beside it
// (its first row level with the entry, on the right of the drop-down) and another entry closes it; over the submenu the pointer
// marks its row, the entry staying marked, and a press runs the row's item. By keys, Right or
// Enter on the entry opens the submenu with its first row marked, Left or Escape closes it back
// to the entry, and Enter runs the marked row's item.
TEST_F(MenuPictures, ASubmenuOfADropDownOpensBesideItsEntryByThePointerAndByKeys)
{
    install_presented_menus();
    pf::Win frame = get_main_window();
    const pf::Point origin = pf::client_to_screen(frame, pf::Point{0, 0});
    ASSERT_NE(menu_of(main_menu), nullptr);
    // The main menu has no submenu inside a drop-down: one is put at the end of the Lens
    // drop-down, holding a separator and two of the drop-down's own items.
    const int title = 1, held = create_menu(false);
    Menu* lens = menu_of(menu_of(main_menu)->items[static_cast<std::size_t>(title)].submenu);
    ASSERT_NE(lens, nullptr);
    Menu* sub = menu_of(held);
    MenuItem separator;
    separator.separator = true;
    sub->items.push_back(separator);
    int plain = -1;
    for (std::size_t i = 0; i < lens->items.size() && sub->items.size() < 3; ++i)
        if (!lens->items[i].separator && !lens->items[i].greyed && !lens->items[i].submenu && lens->items[i].id) {
            sub->items.push_back(lens->items[i]);
            plain = static_cast<int>(i);
        }
    ASSERT_EQ(sub->items.size(), 3u);
    const std::vector<int> usable{1, 2};
    MenuItem holder;
    holder.text = "&Held";
    holder.submenu = held;
    lens->items.push_back(holder);
    const int entry = static_cast<int>(lens->items.size()) - 1;
    auto command_of = [&](int k) { return menu_commands[sub->items[static_cast<std::size_t>(k)].id - 1]; };
    auto centre = [](const pf::Rect& r) { return pf::Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; };
    auto key = [](int code) {
        pf::UiEvent e;
        e.kind = pf::kUiKeyDown;
        e.code = code;
        return pf::presenter_hooks.key(e);
    };

    open_drop_down(title);
    MenuPictureLayout lay = menu_picture_layout();
    EXPECT_EQ(lay.submenu.width(), 0);
    EXPECT_TRUE(pf::presenter_hooks.pointer_motion(frame, centre(lay.rows[static_cast<std::size_t>(entry)])));
    EXPECT_EQ(open_drop_down_submenu_index(), entry);
    lay = menu_picture_layout();
    ASSERT_GT(lay.submenu.width(), 0);
    ASSERT_EQ(lay.submenu_rows.size(), sub->items.size());
    EXPECT_EQ(lay.submenu.left, lay.drop_down.right - 2);
    EXPECT_EQ(lay.submenu_rows[0].top, lay.rows[static_cast<std::size_t>(entry)].top);
    const pf::Rect second = lay.submenu_rows[static_cast<std::size_t>(usable[1])];
    EXPECT_TRUE(pf::presenter_hooks.pointer_motion(frame, centre(second)));
    EXPECT_EQ(submenu_highlight(), usable[1]);
    EXPECT_EQ(drop_down_highlight(), entry);
    pf::Raster pic;
    pf::compose_client(pic, frame);
    EXPECT_EQ(pf::get_pixel(pic, second.left + 2 - origin.x, second.top + 1 - origin.y), pf::sys_colour(pf::kColourHighlight));
    const pf::Rect first = lay.submenu_rows[static_cast<std::size_t>(usable[0])];
    EXPECT_EQ(pf::get_pixel(pic, first.left + 2 - origin.x, first.top + 1 - origin.y), pf::sys_colour(pf::kColourButtonFace));
    // Another entry closes it; back on the entry it opens again and a press runs its item.
    EXPECT_TRUE(pf::presenter_hooks.pointer_motion(frame, centre(lay.rows[static_cast<std::size_t>(plain)])));
    EXPECT_EQ(open_drop_down_submenu_index(), -1);
    EXPECT_EQ(menu_picture_layout().submenu.width(), 0);
    pf::presenter_hooks.pointer_motion(frame, centre(lay.rows[static_cast<std::size_t>(entry)]));
    pending_command = nullptr;
    EXPECT_TRUE(pf::presenter_hooks.pointer_button(frame, centre(second), 1, true));
    EXPECT_STREQ(pending_command ? pending_command : "(none)", command_of(usable[1]).c_str());
    EXPECT_EQ(open_drop_down_index(), -1);
    // A press on the entry opens the submenu too.
    open_drop_down(title);
    EXPECT_TRUE(pf::presenter_hooks.pointer_button(frame, centre(lay.rows[static_cast<std::size_t>(entry)]), 1, true));
    EXPECT_EQ(open_drop_down_submenu_index(), entry);
    EXPECT_EQ(open_drop_down_index(), title);

    // The keys.
    pending_command = nullptr;
    open_drop_down(-1);
    open_drop_down(title);
    set_drop_down_highlight(entry);
    EXPECT_TRUE(key(pf::kKeyRight));
    EXPECT_EQ(open_drop_down_submenu_index(), entry);
    EXPECT_EQ(submenu_highlight(), usable[0]);
    EXPECT_EQ(open_drop_down_index(), title) << "Right on the entry opens its submenu, not the next title";
    EXPECT_TRUE(key(pf::kKeyLeft));
    EXPECT_EQ(open_drop_down_submenu_index(), -1);
    EXPECT_EQ(drop_down_highlight(), entry);
    EXPECT_EQ(open_drop_down_index(), title);
    EXPECT_TRUE(key(pf::kKeyEnter));
    EXPECT_EQ(submenu_highlight(), usable[0]);
    EXPECT_TRUE(key(pf::kKeyEscape));
    EXPECT_EQ(open_drop_down_submenu_index(), -1);
    EXPECT_EQ(open_drop_down_index(), title) << "Escape closes the submenu alone";
    EXPECT_EQ(pending_command, nullptr);
    EXPECT_TRUE(key(pf::kKeyRight));
    EXPECT_TRUE(key(pf::kKeyDown));
    EXPECT_EQ(submenu_highlight(), usable[1]);
    EXPECT_EQ(drop_down_highlight(), entry);
    EXPECT_TRUE(key(pf::kKeyEnter));
    EXPECT_STREQ(pending_command ? pending_command : "(none)", command_of(usable[1]).c_str());
    EXPECT_EQ(open_drop_down_index(), -1);
    pending_command = nullptr;
    pf::presenter_hooks = pf::PresenterHooks{};
    menu_bar_always_shown = false;
}

// Before each presented picture the command bar's controls take the command line's, the
// message line's and the prompt's texts, and a text window with new lines is painted again.
TEST_F(MenuPictures, PresentedPicturesFollowTheCommandBarAndTextWindows)
{
    activate_text_window(1, 0, 0);
    show_window_entry(1, 1);
    pf::Win frame = get_main_window(), pane = window_table[1].pane;
    ASSERT_NE(pane, 0);
    // Without anything painted over it, the presented picture is the client area of the window
    // as composed with its frame.
    pf::Raster whole, client;
    pf::compose_window(whole, frame);
    pf::compose_client(client, frame);
    pf::Point off = pf::client_offset(frame);
    ASSERT_EQ(client.width, pf::client_rect(frame).width());
    int differ = 0;
    for (int y = 0; y < client.height; ++y)
        for (int x = 0; x < client.width; ++x)
            differ += pf::get_pixel(client, x, y) != pf::get_pixel(whole, x + off.x, y + off.y);
    EXPECT_EQ(differ, 0);
    install_presented_menus();
    pf::Raster before, after;
    pf::presenter_hooks.before_present();
    pf::compose_client(before, frame);
    page_restart = true;  // as at the start of a main-loop pass
    write_text_to_view(1, 0, "Xenon 42", nullptr);
    show_message_line(1, "= 7");
    set_prompt_window("Radius of surface 1:");
    pf::ui_command_line.text = "3+4";
    pf::presenter_hooks.before_present();
    pf::compose_client(after, frame);
    EXPECT_EQ(pf::edit_text(command_line_window()), "3+4");
    EXPECT_EQ(pf::window_text(window_table[0].message_line), "= 7");
    pf::Point at = pf::client_to_screen(pane, pf::Point{0, 0}), origin = pf::client_to_screen(frame, pf::Point{0, 0});
    pf::Rect line{at.x - origin.x, at.y - origin.y, at.x - origin.x + 8 * 8, at.y - origin.y + 15};
    const pf::Colour ink = pf::sys_colour(pf::kColourWindowText);
    EXPECT_FALSE(any_pixel(before, line, ink));
    EXPECT_TRUE(any_pixel(after, line, ink));
    set_prompt_window(nullptr);
    pf::presenter_hooks = pf::PresenterHooks{};
    menu_bar_always_shown = false;
}

TEST_F(MenuPictures, CommandBarWithAPrompt)
{
    std::memset(window_table[kEntryCommand].bar_set, 0, 8);
    ASSERT_EQ(build_button_bars(kEntryCommand), 0);
    pf::Win bar = window_table[kEntryCommand].bar;
    pf::Win prompt = 0;
    for (pf::Win k : pf::children_of(bar))
        if (pf::window_class(k) == "Static" && k != window_table[0].message_line && !prompt)
            prompt = k;
    ASSERT_NE(prompt, 0);
    pf::set_window_text(prompt, "Radius of surface 1:");
    pf::Raster pic;
    compose_entry(pic, kEntryCommand);
    pf::Point off = pf::client_offset(window_table[kEntryCommand].window);
    // The Run button: 20 x 17 at (0, 2) of the bar, its 16 x 13 picture centred (2 in), a green
    // tick; Cancel under it with a red cross, Help with a blue question mark.
    auto has = [&](int bx, int by, pf::Colour c) {
        return any_pixel(pic, pf::Rect{off.x + bx + 2, off.y + by + 2, off.x + bx + 18, off.y + by + 15}, c);
    };
    EXPECT_TRUE(has(0, 2, 0x008000));
    EXPECT_TRUE(has(0, 19, 0xC00000));
    EXPECT_TRUE(has(0, 36, 0x0000C0));
    EXPECT_FALSE(has(0, 2, 0xC00000));
    // The prompt's text in the column from x 22, on the first line.
    int h = variable_font_height;
    EXPECT_TRUE(any_pixel(pic, pf::Rect{off.x + 22, off.y + 1, off.x + 22 + pf::text_extent(pf::kFontVariable, "Radius"), off.y + 1 + h},
                          pf::sys_colour(pf::kColourButtonText)));
    test::expect_golden(pic, "command_bar_prompt");
}

TEST_F(MenuPictures, TipWindow)
{
    tips_file_override = std::string(VORN_BUILD_ROOT) + "/hlp/vrtips.txt";
    pf::send_message(tip_window(), pf::kWmUser, 0, 0);
    ASSERT_TRUE(pf::is_visible(tip_window()));
    pf::Rect r = pf::window_rect(tip_window());
    // 370 x 270, centred over the 1280 x 1024 main frame.
    EXPECT_EQ(r, (pf::Rect{455, 377, 825, 647}));
    pf::Raster pic;
    pf::compose_window(pic, tip_window());
    pf::Point off = pf::client_offset(tip_window());
    // The Close button's raised top edge and its centred text.
    pf::Win close = 0;
    for (pf::Win k : pf::children_of(tip_window()))
        if (pf::control_id(k) == kTipClose)
            close = k;
    ASSERT_NE(close, 0);
    pf::Rect c = pf::window_rect(close);
    EXPECT_EQ(pf::get_pixel(pic, off.x + c.left + 3, off.y + c.top), pf::sys_colour(pf::kColourButtonHighlight));
    EXPECT_EQ(pf::get_pixel(pic, off.x + c.left + 3, off.y + c.bottom - 1), pf::sys_colour(pf::kColourWindowFrame));
    EXPECT_TRUE(any_pixel(pic, pf::Rect{off.x + c.left + 1, off.y + c.top + 1, off.x + c.right - 1, off.y + c.bottom - 1},
                          pf::sys_colour(pf::kColourButtonText)));
    // The white frame, the bulb of the icon, and the heading in the bold font in dark-shadow ink.
    pf::Win heading = 0, icon = 0, frame = 0;
    for (pf::Win k : pf::children_of(tip_window())) {
        if (pf::control_id(k) == kTipHeading) heading = k;
        if (pf::control_id(k) == kTipIcon) icon = k;
        if (pf::control_id(k) == kTipFrame) frame = k;
    }
    ASSERT_TRUE(heading && icon && frame);
    EXPECT_EQ(pf::get_pixel(pic, off.x + 14 + 40, off.y + 14 + 150), pf::sys_colour(pf::kColourButtonHighlight));
    EXPECT_EQ(pf::window_font(heading), pf::kFontHeading);
    pf::Rect h = pf::window_rect(heading);
    EXPECT_EQ(h.left, 32 + 46);  // beside the 32-pixel icon
    EXPECT_EQ(h.top, 38);
    EXPECT_TRUE(any_pixel(pic, pf::Rect{off.x + h.left, off.y + h.top, off.x + h.right, off.y + h.bottom},
                          pf::sys_colour(pf::kColourDarkShadow)));
    EXPECT_EQ(pf::window_rect(icon), (pf::Rect{30, 30, 62, 62}));
    EXPECT_EQ(pf::get_pixel(pic, off.x + 30 + 16, off.y + 30 + 12), pf::Colour{0xFFFF80});
    test::expect_golden(pic, "tip_window");
}

}  // namespace
