// The headless window system: windows of registered classes with window procedures and user
// data, a message queue with send, post, peek and nested loops, timers on the tick clock, an MDI
// client with its children, placements, focus, capture and activation, a raster per window
// client area, and the models of the few controls the program uses (edit, list box, label,
// status bar, scroll bars). Nothing here knows the program; the painter composes the windows into
// pictures and a presenter (terminal or X) shows them.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/raster.h"

namespace pf {

using Win = int;  // 0 is no window
using WParam = std::intptr_t;
using LParam = std::intptr_t;
using WndProc = std::intptr_t (*)(Win, unsigned, WParam, LParam);

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool operator==(const Rect&) const = default;
};

// Window styles (our own bits; only what the program asks for).
enum : unsigned {
    kWsChild = 1u << 0, kWsPopup = 1u << 1, kWsCaption = 1u << 2, kWsSysMenu = 1u << 3,
    kWsThickFrame = 1u << 4, kWsBorder = 1u << 5, kWsMinimizeBox = 1u << 6, kWsMaximizeBox = 1u << 7,
    kWsVScroll = 1u << 8, kWsHScroll = 1u << 9, kWsClipChildren = 1u << 10, kWsClipSiblings = 1u << 11,
    kWsDialogFrame = 1u << 12, kWsVisible = 1u << 13,
    kEsMultiLine = 1u << 14,  // an edit control of several lines (Enter and Tab are its own)
    kWsOverlappedWindow = kWsCaption | kWsSysMenu | kWsThickFrame | kWsMinimizeBox | kWsMaximizeBox,
};
enum : unsigned { kWsExMdiChild = 1u << 0, kWsExClientEdge = 1u << 1, kWsExDialogModalFrame = 1u << 2, kWsExTopmost = 1u << 3 };
// Button styles (with kWsChild): the layer draws buttons of these kinds itself; a "Button"
// without one of them shows what its owner paints into its raster.
enum : unsigned { kBsPushButton = 1u << 20, kBsDefaultButton = 1u << 21, kBsRadioButton = 1u << 22, kBsGroupBox = 1u << 23 };
// Class styles.
enum : unsigned { kCsVRedraw = 1u << 0, kCsHRedraw = 1u << 1, kCsOwnDc = 1u << 2, kCsDoubleClicks = 1u << 3, kCsNoClose = 1u << 4 };

// Message numbers, as the program's window procedures know them.
enum : unsigned {
    kWmCreate = 1, kWmDestroy = 2, kWmSize = 5, kWmActivate = 6, kWmSetFocus = 7, kWmKillFocus = 8,
    kWmPaint = 15, kWmClose = 16, kWmQueryEndSession = 17, kWmEraseBackground = 20, kWmSysColorChange = 21,
    kWmWinIniChange = 26, kWmGetMinMaxInfo = 36, kWmDrawItem = 43, kWmNotify = 78, kWmKeyDown = 256, kWmKeyUp = 257,
    kWmChar = 258, kWmCommand = 273, kWmTimer = 275, kWmHScroll = 276, kWmVScroll = 277,
    kWmInitMenuPopup = 279, kWmMenuSelect = 287, kWmMenuChar = 288, kWmMouseMove = 512,
    kWmLButtonDown = 513, kWmLButtonUp = 514, kWmLButtonDblClk = 515, kWmRButtonDown = 516,
    kWmRButtonUp = 517, kWmRButtonDblClk = 518, kWmMButtonDown = 519, kWmMButtonUp = 520,
    kWmMButtonDblClk = 521, kWmMdiActivate = 546, kWmUser = 1024, kWmRegisteredFirst = 0xC000,
};
// WM_SIZE kinds.
enum : int { kSizeRestored = 0, kSizeMinimized = 1, kSizeMaximized = 2 };
// Scroll codes.
enum : int { kSbLineUp = 0, kSbLineDown = 1, kSbPageUp = 2, kSbPageDown = 3, kSbThumbPosition = 4, kSbThumbTrack = 5, kSbTop = 6, kSbBottom = 7, kSbEndScroll = 8 };
enum : int { kBarHorizontal = 0, kBarVertical = 1 };

inline WParam make_wparam(int low, int high) { return static_cast<WParam>((low & 0xFFFF) | ((high & 0xFFFF) << 16)); }
inline LParam make_size(int w, int h) { return static_cast<LParam>((w & 0xFFFF) | ((h & 0xFFFF) << 16)); }
inline int low_word(std::intptr_t v) { return static_cast<int>(v & 0xFFFF); }
inline int high_word(std::intptr_t v) { return static_cast<int>((v >> 16) & 0xFFFF); }

// An owner-drawn button to be drawn (kWmDrawItem to its parent, lparam points to one): the whole
// button, or a change of its pressed (selected) state.
enum : int { kDrawEntire = 1, kDrawSelect = 2 };
struct DrawItem {
    Win item = 0;
    int id = 0;
    int action = kDrawEntire;
    bool selected = false;
};

// The tracking limits a window procedure answers to kWmGetMinMaxInfo (lparam points to one).
struct MinMaxInfo {
    Point max_size, max_position, min_track, max_track;
};

struct Message {
    Win window = 0;
    unsigned id = 0;
    WParam wparam = 0;
    LParam lparam = 0;
    std::uint32_t time = 0;
};

constexpr int kUseDefault = INT32_MIN;

// ---- Classes ----
bool register_class(const std::string& name, WndProc proc, unsigned class_style, Colour background,
                    const std::string& icon = "");
bool unregister_class(const std::string& name);
bool class_registered(const std::string& name);
// The background a class paints its windows with (white when unknown), and a new one.
Colour class_background(const std::string& name);
void set_class_background(const std::string& name, Colour c);
unsigned class_style(const std::string& name);
const std::string& class_icon(const std::string& name);

// ---- Windows ----
// Sends kWmCreate (a procedure answering -1 fails the creation: 0 is returned) and, when the
// window has a size, kWmSize. For a child of an MDI client (kWsExMdiChild) the position is in
// the client's coordinates. kUseDefault for x or width takes the layer's default.
Win create_window(unsigned ex_style, const std::string& cls, const std::string& title, unsigned style,
                  int x, int y, int width, int height, Win parent, Win owner, int control_id);
// The window, its children and the pop-ups it owns; kWmDestroy to each.
void destroy_window(Win w);
bool is_window(Win w);
std::string window_class(Win w);
Win parent_of(Win w);
Win owner_of(Win w);
unsigned style_of(Win w);
unsigned ex_style_of(Win w);
int control_id(Win w);
std::vector<Win> children_of(Win w);   // bottom to top
std::vector<Win> top_level_windows();  // bottom to top
void set_user_data(Win w, std::intptr_t v);
std::intptr_t user_data(Win w);
void set_window_text(Win w, const std::string& text);
std::string window_text(Win w);
// Tool tips: a "ToolTip" pop-up owned by a window, with its tools. A tool is a window with a text,
// or with none and the text asked for each time it shows: the tool's parent then gets kWmNotify
// with a ToolTipNotify of code kTipGetText and fills in the text. Showing and hiding are told the
// same way (kTipShow, kTipPop). A presenter calls tool_tip_hover when the mouse rests on a tool
// and tool_tip_pop when it leaves.
constexpr int kTipGetText = -520, kTipShow = -521, kTipPop = -522;
struct ToolTipNotify {
    Win tip = 0, tool = 0;
    int code = 0;
    std::string text;
};
Win create_tool_tip(Win owner);
void tool_tip_add(Win tip, Win tool, const std::string& text, bool ask_text);
void tool_tip_remove(Win tip, Win tool);
bool tool_tip_has(Win tip, Win tool);
// Sized to its text in the variable font (3 pixels around it), placed 20 pixels under the
// tool's top-left corner, kept on the screen, and shown; false when tool is none of its tools
// or the text is empty.
bool tool_tip_hover(Win tip, Win tool);
void tool_tip_pop(Win tip);
Win tool_tip_shown_for(Win tip);  // 0 while hidden

// A control's font (0: its class's own), its colours as its parent answers them (text on a
// background; unset: the class's own) and a picture a label shows in place of its text.
void set_window_font(Win w, int font);
int window_font(Win w);
void set_control_colours(Win w, Colour text, Colour background);
bool control_colours(Win w, Colour* text, Colour* background);
void set_control_picture(Win w, const Raster& picture);
const Raster* control_picture(Win w);

enum ShowCommand : int { kShowHide = 0, kShowNormal = 1, kShowMinimized = 2, kShowMaximized = 3, kShowNoActivate = 4, kShow = 5, kShowRestore = 9 };
void show_window(Win w, int command);
bool is_visible(Win w);        // its own flag
bool is_shown(Win w);          // it and every parent visible
bool is_minimized(Win w);
bool is_maximized(Win w);

enum : unsigned { kSwpNoSize = 1, kSwpNoMove = 2, kSwpNoZOrder = 4, kSwpNoActivate = 16 };
void set_window_pos(Win w, int x, int y, int width, int height, unsigned flags);
void move_window(Win w, int x, int y, int width, int height);
// The outer rectangle in the parent's client coordinates (top-levels: screen coordinates).
Rect window_rect(Win w);
// The restored rectangle while minimised or maximised.
Rect normal_rect(Win w);
void set_normal_rect(Win w, const Rect& r);
// The client area: (0, 0) to its size.
Rect client_rect(Win w);
// Where the client area's origin lies inside the window's outer rectangle.
Point client_offset(Win w);
Point client_to_screen(Win w, Point p);
// The outer size that gives a client area of the given size to a window of these styles
// (scroll bars are not counted, as the program adds them itself).
Rect frame_from_client(unsigned style, unsigned ex_style, const Rect& client);

void enable_window(Win w, bool on);
bool is_enabled(Win w);
void set_focus(Win w);
Win get_focus();
void set_capture(Win w);
void release_capture();
Win get_capture();
void bring_to_top(Win w);
Win active_window();
void set_active_window(Win w);
// The Close item of a window's system menu.
void set_close_enabled(Win w, bool on);
bool close_enabled(Win w);

// Scroll bars of a window (kWsHScroll / kWsVScroll) or of a scroll-bar control (bar ignored).
struct ScrollState {
    int min = 0, max = 0, page = 0, pos = 0;
    bool shown = true;
};
void set_scroll_state(Win w, int bar, const ScrollState& s);
ScrollState scroll_state(Win w, int bar);
void show_scroll_bar(Win w, int bar, bool on);

// ---- Messages ----
unsigned register_message(const std::string& name);
std::intptr_t send_message(Win w, unsigned id, WParam wp = 0, LParam lp = 0);
void post_message(Win w, unsigned id, WParam wp = 0, LParam lp = 0);
// The next posted message; false when the queue is empty.
bool get_message(Message& m);
bool peek_message(Message& m, bool remove);
std::intptr_t dispatch_message(const Message& m);
// Runs posted messages and due timers until the queue is empty (a nested loop's idle point).
void run_until_idle();
// What a procedure passes on: kWmClose destroys the window, kWmGetMinMaxInfo and the rest
// leave their answer 0.
std::intptr_t def_window_proc(Win w, unsigned id, WParam wp, LParam lp);
// What a dialog's procedure passes on: its controls' notifications (kWmCommand) become events
// of kind kUiControl for the dialog's loop (the dialog in window, the control's id in code, the
// notification in scroll, a list's chosen line in position); the rest is def_window_proc's.
// The layer's class "Dialog" has it as its procedure.
std::intptr_t def_dialog_proc(Win w, unsigned id, WParam wp, LParam lp);

// ---- Timers (on the tick clock) ----
using TimerProc = void (*)(unsigned id);
unsigned set_timer(unsigned id, unsigned ms, TimerProc fn);
bool kill_timer(unsigned id);
bool timer_running(unsigned id);
// Runs the procedures of the timers that are due.
void run_due_timers();

// ---- MDI ----
// A built-in "MDIClient" child of the frame.
Win create_mdi_client(Win frame, int control_id);
Win mdi_client();
void mdi_activate(Win child);
Win mdi_active(bool* maximized = nullptr);
void mdi_next();
void mdi_restore(Win child);
void mdi_maximize(Win child);
// Lays the minimised children side by side along the client's bottom edge, in the order they
// were made, a row further up each time a row is full.
void mdi_arrange_icons();

// ---- Window rasters ----
// The raster of a window's client area, sized to it (made on first use).
Raster& window_raster(Win w);
void invalidate(Win w);
bool needs_paint(Win w);
// Sends kWmPaint when the window needs it, then marks it painted.
void update_window(Win w);

// ---- Controls ----
// Edit controls ("Edit"): a text with a selection, a limit, one level of undo, a modified mark
// and a redraw switch. Texts longer than the limit are cut to it.
void edit_set_limit(Win w, int limit);
int edit_limit(Win w);
void edit_set_text(Win w, const std::string& text);
const std::string& edit_text(Win w);
void edit_set_selection(Win w, int start, int end);
void edit_selection(Win w, int& start, int& end);
// The end of the selection that the caret keys move (edit_set_selection's end).
int edit_caret(Win w);
// Replaces the selection (what does not fit the limit is dropped); the caret ends behind it.
void edit_replace_selection(Win w, const std::string& text, bool can_undo);
bool edit_can_undo(Win w);
bool edit_undo(Win w);
void edit_set_modified(Win w, bool on);
bool edit_modified(Win w);
void edit_set_redraw(Win w, bool on);
bool edit_redraw(Win w);
int edit_line_from_char(Win w, int position);
int edit_line_index(Win w, int line);  // the position where line starts, -1 past the last
int edit_line_count(Win w);
// What part of its text an edit control shows: the first line at its top (always 0 in a one-line
// control) and how many pixels its lines are scrolled left. Setting the text, the selection or
// replacing the selection scrolls the caret into view; the scroll bars of a control with
// kWsVScroll or kWsHScroll follow, and kWmVScroll and kWmHScroll scroll it without moving the
// caret.
int edit_first_line(Win w);
int edit_scroll_x(Win w);
// The lines the control shows whole (at least one).
int edit_visible_lines(Win w);
// Shows line first at the top, kept so that the last line is no higher than the bottom.
void edit_scroll_to_line(Win w, int first);
void edit_scroll_caret(Win w);
// List boxes ("ListBox").
void list_reset(Win w);
void list_add(Win w, const std::string& text);
int list_count(Win w);
const std::string& list_item(Win w, int i);
void list_set_selection(Win w, int i);
int list_selection(Win w);
void list_set_top(Win w, int i);
int list_top(Win w);
// Buttons ("Button"): the checked mark of a radio button, and whether the mouse holds a push or
// radio button down.
void button_set_check(Win w, bool on);
bool button_checked(Win w);
bool button_pressed(Win w);
// What the layer's controls tell their parent (kWmCommand, the code in the high word of wparam,
// the control in lparam): a button clicked (pressed and released over it; the parent of a button
// it draws itself gets kWmDrawItem with kDrawSelect, selected while it is held), a list
// box's line chosen or double-clicked by the mouse, a one-line field or a choice box clicked
// (it takes the keyboard). List boxes take double clicks.
enum : int { kBnClicked = 0, kLbnSelChange = 1, kLbnDblClk = 2, kCbnSetFocus = 3, kEnSetFocus = 0x100, kEnSelChange = 0x702 };
// Status bars ("StatusBar"): right edges of the panes (-1 = to the right end) and their texts.
void status_set_parts(Win w, const std::vector<int>& right_edges);
const std::vector<int>& status_parts(Win w);
void status_set_text(Win w, int part, const std::string& text);
std::string status_text(Win w, int part);

// ---- Clipboard (in memory) ----
void clipboard_set_text(const std::string& text);
std::string clipboard_text();
// Bytes under a private format registered by name. Placing data of one kind empties the
// clipboard of the other, as a new copy does; false when the clipboard holds nothing of format.
void clipboard_set_data(const std::string& format, const std::string& bytes);
bool clipboard_data(const std::string& format, std::string* bytes);
// One copy offered under several formats at once (a picture as "image/png" and as metafile
// bytes); it empties the clipboard first, as any copy does.
void clipboard_set_formats(const std::vector<std::pair<std::string, std::string>>& formats);
std::vector<std::string> clipboard_formats();
// False when the clipboard cannot be opened for a copy (a copy then changes nothing).
bool clipboard_available();
// Tests: the next clipboard_available answers false.
void fail_next_clipboard_for_tests();

// Tests: the next creation of a window of class cls fails, as when the system is out of room.
void fail_next_creation_for_tests(const std::string& cls);

// Everything destroyed, classes and timers gone (tests and the end of the program).
void reset_window_system();

}  // namespace pf
