// Headless window layer: see ui_headless.h.
#include "platform/ui_headless.h"

#include <functional>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <sstream>
#include <poll.h>
#include <strings.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/event_log.h"
#include "platform/presenter.h"
#include "platform/window_model.h"

namespace pf {

// Turns script lines into queued events and hands them to the program one at a time. Input comes
// from a string, a descriptor or a stdio stream; read_line hides the difference, fill_events
// translates each line, and ui_wait_event delivers from the front of the queue. With an active
// presenter the script is not read there, and its take_input brings the input in instead. Scripted
// answers wait in a queue of their own for boxes and prompts. All of this state is shared by the
// functions here, so input is set before the first wait and ui_reset clears it between runs.
UiCommandLine ui_command_line;

namespace {

std::FILE* input_file = nullptr;
std::istringstream input_text;
bool input_from_text = false;
bool input_ended = false;
bool quit_posted = false;
std::deque<UiEvent> events;
// Boxes and text prompts take from this one queue, so answers must be scripted in the order the
// questions come up.
std::deque<std::string> answers;
std::FILE* output_file = nullptr;
// Opened at most once and kept across ui_reset, so later failures reuse the same stream.
std::FILE* null_output = nullptr;  // where output goes after a failed write

// Longest line kept, in bytes, for descriptor and stdio input; text scripts are not cut.
constexpr std::size_t kScriptLineLimit = 4096;

// A file input is read through its descriptor into a buffer of our own, so that a look for an
// Escape while a command runs can take what has arrived without waiting for more.
int input_fd = -1;
// Bytes read but not yet consumed as lines; one read can bring in several lines.
std::string input_bytes;
bool input_at_eof = false;

// Ctrl-C in the terminal: Escape, taken at the next poll or while waiting for a line.
volatile std::sig_atomic_t interrupt_flag = 0;
// Only sets a flag, since little else is allowed in a signal handler; normal code acts on it
// later.
void on_interrupt(int) { interrupt_flag = 1; }

// Tests and clears the flag, so several Ctrl-C presses before one look count as a single one.
bool take_interrupt()
{
    if (!interrupt_flag)
        return false;
    interrupt_flag = 0;
    return true;
}

// Reads what the descriptor has into input_bytes; waits for it only when block is set. False at
// the end of the input.
bool read_more(bool block)
{
    if (input_at_eof)
        return false;
    // True here means only that the end has not been seen: with nothing to read the buffer stays
    // as it was.
    if (!block) {
        pollfd p{input_fd, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0)
            return true;
    }
    char buf[4096];
    ssize_t n = ::read(input_fd, buf, sizeof buf);
    if (n > 0) {
        input_bytes.append(buf, static_cast<std::size_t>(n));
        return true;
    }
    // A signal cut the read short. Returning true sends read_line round its loop again, where it
    // finds the interrupt flag.
    if (n < 0 && errno == EINTR)
        return true;
    // A read of 0 bytes and any other read error both count as the end, and later calls return at
    // once.
    input_at_eof = true;
    return false;
}

enum class LineRead { kLine, kEnd, kInterrupt };

// Gives one line without its line ending. Complete lines already buffered are served before an
// interrupt is looked at, so Ctrl-C doesn't overtake them.
LineRead read_line(std::string& line)
{
    line.clear();
    if (input_from_text) {
        if (!std::getline(input_text, line))
            return LineRead::kEnd;
    } else if (input_fd >= 0) {
        while (true) {
            std::size_t nl = input_bytes.find('\n');
            if (nl != std::string::npos) {
                line.assign(input_bytes, 0, std::min(nl, kScriptLineLimit));
                // The whole line goes, including what was cut: of a 5000-byte line, 4096 bytes are
                // returned and the other 904 are dropped rather than read as a next line.
                input_bytes.erase(0, nl + 1);
                break;
            }
            if (input_at_eof) {
                if (input_bytes.empty())
                    return LineRead::kEnd;
                // A last line without a newline still counts; the following call then finds the
                // buffer empty and reports the end.
                line.assign(input_bytes, 0, std::min(input_bytes.size(), kScriptLineLimit));
                input_bytes.clear();
                break;
            }
            if (take_interrupt())
                return LineRead::kInterrupt;
            read_more(true);
        }
    } else {
        if (!input_file)
            return LineRead::kEnd;
        // Reached when a stream has no descriptor, as with an in-memory stream for which fileno
        // gives -1.
        int c;
        // Tells an empty line, which is a bare Enter, from the end of the stream.
        bool any = false;
        while ((c = std::fgetc(input_file)) != EOF) {
            any = true;
            if (c == '\n')
                break;
            if (line.size() < kScriptLineLimit)
                line.push_back(static_cast<char>(c));
        }
        if (!any)
            return LineRead::kEnd;
    }
    // Lets scripts with CR LF line endings read the same as those with LF alone.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return LineRead::kLine;
}

void push(int kind, int code, bool shift = false, bool ctrl = false, bool alt = false)
{
    UiEvent e;
    e.kind = kind;
    e.code = code;
    e.shift = shift;
    e.ctrl = ctrl;
    e.alt = alt;
    events.push_back(e);
}

struct KeyName {
    const char* name;
    int code;
};
const KeyName key_names[] = {
    {"enter", kKeyEnter},   {"escape", kKeyEscape}, {"tab", kKeyTab},     {"pageup", kKeyPageUp},
    {"pagedown", kKeyPageDown}, {"home", kKeyHome}, {"end", kKeyEnd},     {"left", kKeyLeft},
    {"right", kKeyRight},   {"up", kKeyUp},         {"down", kKeyDown},   {"insert", kKeyInsert},
    {"delete", kKeyDelete}, {"back", kKeyBack},     {"space", kKeySpace},
};

// "\k Shift+Ctrl+PageUp": the key pressed with its modifiers. Characters that keys make
// (Enter, Escape, Back, Tab, Space) follow as character events, as on the original platform.
void push_named_key(std::string spec)
{
    bool shift = false, ctrl = false, alt = false;
    // Prefixes may come in any order and any case; each is cut off until what remains is the key's
    // name.
    for (;;) {
        if (strncasecmp(spec.c_str(), "shift+", 6) == 0) {
            shift = true;
            spec.erase(0, 6);
        } else if (strncasecmp(spec.c_str(), "ctrl+", 5) == 0) {
            ctrl = true;
            spec.erase(0, 5);
        } else if (strncasecmp(spec.c_str(), "alt+", 4) == 0) {
            alt = true;
            spec.erase(0, 4);
        } else {
            break;
        }
    }
    // A letter: its key (the capital), then its character unless Ctrl or Alt is held.
    if (spec.size() == 1 && std::isalpha(static_cast<unsigned char>(spec[0]))) {
        // "a" gives key 65 and character 97; "Shift+a" gives key 65 and character 65; "Ctrl+a"
        // gives the key events alone.
        int key = std::toupper(static_cast<unsigned char>(spec[0]));
        push(kUiKeyDown, key, shift, ctrl, alt);
        if (!ctrl && !alt)
            push(kUiChar, shift ? key : std::tolower(key), shift);
        push(kUiKeyUp, key, shift, ctrl, alt);
        return;
    }
    // F1 to F24: virtual keys 112 to 135.
    if (spec.size() >= 2 && (spec[0] == 'F' || spec[0] == 'f') && std::isdigit(static_cast<unsigned char>(spec[1]))) {
        int n = std::atoi(spec.c_str() + 1);
        // F5 becomes 111 + 5 = 116. The digit check is needed because atoi stops at the first
        // other character and would take "F1x" as F1. Names that don't pass queue nothing.
        if (n >= 1 && n <= 24 && spec.find_first_not_of("0123456789", 1) == std::string::npos) {
            push(kUiKeyDown, 111 + n, shift, ctrl, alt);
            push(kUiKeyUp, 111 + n, shift, ctrl, alt);
        }
        return;
    }
    // An unknown name falls out of the loop with nothing queued, and fill_events moves on to the
    // next line.
    for (const KeyName& k : key_names) {
        if (strcasecmp(spec.c_str(), k.name) == 0) {
            push(kUiKeyDown, k.code, shift, ctrl, alt);
            bool makes_char = k.code == kKeyEnter || k.code == kKeyEscape || k.code == kKeyBack ||
                              k.code == kKeyTab || k.code == kKeySpace;
            // Ctrl suppresses the character, while Alt doesn't; the character event carries no Alt
            // flag.
            if (makes_char && !ctrl)
                push(kUiChar, k.code, shift, ctrl);
            push(kUiKeyUp, k.code, shift, ctrl, alt);
            return;
        }
    }
}

// "\click sheet LINE COL [shift|ctrl]": a click on the spreadsheet window.
void push_click(const std::string& rest, int button)
{
    char where[16] = "", modifier[16] = "";
    int line = 0, column = 0;
    // The modifier is optional, so three fields are enough; without it the buffer stays empty and
    // both flags below are false. The width 15 leaves room for the terminator in the 16-byte
    // buffers.
    if (std::sscanf(rest.c_str(), "%15s %d %d %15s", where, &line, &column, modifier) < 3 ||
        std::strcmp(where, "sheet") != 0)
        return;
    UiEvent e;
    e.kind = kUiSheetClick;
    e.line = line;
    e.column = column;
    e.button = button;
    e.shift = strcasecmp(modifier, "shift") == 0;
    e.ctrl = strcasecmp(modifier, "ctrl") == 0;
    events.push_back(e);
}

// Turns script lines into events until at least one event is queued or the script ends.
void fill_events()
{
    std::string line;
    // Directions such as \answer queue no event, so reading goes on past them until some line
    // does.
    while (events.empty() && !input_ended) {
        LineRead got = read_line(line);
        if (got == LineRead::kInterrupt) {
            // An interrupt types Escape with its character event, unlike \e below, which queues
            // only the press and release.
            push(kUiKeyDown, kKeyEscape);
            push(kUiChar, kKeyEscape);
            push(kUiKeyUp, kKeyEscape);
            break;
        }
        if (got == LineRead::kEnd) {
            input_ended = true;
            break;
        }
        // A lone backslash is too short to be a direction and is typed as text, as is a line
        // starting with two.
        if (line.size() >= 2 && line[0] == '\\' && line[1] != '\\') {
            // For "\click sheet 3 4" the space is at index 6, so word is the 5 characters "click"
            // and rest is "sheet 3 4". A direction without a space has an empty rest.
            std::string word = line.substr(1, line.find(' ') == std::string::npos
                                                  ? std::string::npos
                                                  : line.find(' ') - 1);
            std::string rest = line.find(' ') == std::string::npos ? "" : line.substr(line.find(' ') + 1);
            if (word == "e") {
                push(kUiKeyDown, kKeyEscape);
                push(kUiKeyUp, kKeyEscape);
            } else if (word == "k") {
                push_named_key(rest);
            } else if (word == "answer") {
                answers.push_back(rest);
            } else if (word == "sleep") {
                // The clock has to move before the timer event is queued, so that the woken loop
                // already sees the new time.
                advance_virtual_clock(static_cast<std::uint32_t>(std::strtoul(rest.c_str(), nullptr, 10)));
                // The loop wakes as for a timer, so that timers now due run before the next line.
                push(kUiTimer, 0);
            } else if (word == "middle") {
                push(kUiMiddleUp, 0);
            } else if ((word == "click" || word == "rclick" || word == "dblclick" || word == "drag") &&
                       rest.rfind("sheet", 0) != 0) {
                // Mouse directions on graphics and text windows go to the window layer.
                UiEvent e;
                e.kind = kUiWindow;
                e.text = line.substr(1);
                events.push_back(e);
            } else if (word == "click" || word == "rclick") {
                push_click(rest, word == "click" ? 1 : 2);
            } else if (word == "snapshot" || word == "resize" || word == "close" || word == "menu" || word == "button") {
                UiEvent e;
                e.kind = kUiWindow;
                e.text = line.substr(1);
                events.push_back(e);
            } else if (word == "slider") {
                // Fields left off the end keep these values: "\slider 5 4" gives key 5, code 4 and
                // position 0.
                long key = 0, code = -1, pos = 0;
                std::istringstream(rest) >> key >> code >> pos;
                UiEvent e;
                e.kind = kUiSlider;
                e.code = int(key);
                e.scroll = int(code);
                e.position = int(pos);
                events.push_back(e);
            }
            continue;
        }
        // Only the first backslash goes, so "\\e" types the two characters "\e" instead of
        // pressing Escape.
        if (line.size() >= 2 && line[0] == '\\')
            line.erase(0, 1);
        // Control characters, tabs included, are not typed. The unsigned type keeps bytes above
        // 127 positive, so they pass the test.
        for (unsigned char c : line)
            if (c >= 32)
                push(kUiChar, c);
        push(kUiKeyDown, kKeyEnter);
        push(kUiChar, kKeyEnter);
        push(kUiKeyUp, kKeyEnter);
    }
}

}  // namespace

// Starts reading from the beginning of a new input, but events and answers already queued stay. A
// null stream acts as a script that has ended. The stream is not closed here.
void ui_set_input(std::FILE* in)
{
    input_file = in;
    input_from_text = false;
    input_ended = false;
    input_fd = in ? ::fileno(in) : -1;
    input_bytes.clear();
    input_at_eof = false;
    if (input_fd >= 0) {
        // No SA_RESTART: a Ctrl-C ends the wait for a line, which then takes it as Escape.
        struct sigaction sa {};
        sa.sa_handler = on_interrupt;
        sigemptyset(&sa.sa_mask);
        ::sigaction(SIGINT, &sa, nullptr);
    }
}

void ui_set_input_text(const std::string& script)
{
    // A script read to its end leaves the stream's end flag set, which would make every read of
    // the new text fail.
    input_text.clear();
    input_text.str(script);
    input_from_text = true;
    input_ended = false;
}

void ui_push_event(const UiEvent& e)
{
    events.push_back(e);
}

// Takes the event at the front of the queue, filling the queue first when it is empty. The steps
// differ with and without a presenter.
UiEvent ui_wait_event()
{
    // A posted quit overtakes queued events and is reported once per post; those events stay for
    // later waits.
    if (quit_posted) {
        quit_posted = false;
        UiEvent q;
        q.kind = kUiQuit;
        return q;
    }
    if (const Presenter* p = active_presenter()) {
        // One idle pass, then the input that comes; input that reached only the window
        // procedures gives back an empty event, so that the caller's loop sees what it did (a
        // command a click left pending, a close request).
        if (events.empty()) {
            run_until_idle();
            if (p->present)
                p->present();
            event_log("idle", "");
            if (p->take_input)
                p->take_input(-1);
            run_until_idle();
        }
        // Checked a second time because the window work just run may itself have posted a quit.
        if (quit_posted) {
            quit_posted = false;
            UiEvent q;
            q.kind = kUiQuit;
            return q;
        }
        if (events.empty())
            return UiEvent{};
        UiEvent e = events.front();
        events.pop_front();
        return e;
    }
    if (events.empty())
        event_log("idle", "");
    fill_events();
    // Nothing queued after filling means the script has ended. No flag is used up, so each later
    // wait gives quit again.
    if (events.empty()) {
        UiEvent q;
        q.kind = kUiQuit;
        return q;
    }
    UiEvent e = events.front();
    events.pop_front();
    return e;
}

// Turns true only once a read has met the end and the last queued event has been taken.
bool ui_input_ended()
{
    return input_ended && events.empty();
}

bool ui_purge_keyboard()
{
    if (const Presenter* p = active_presenter(); p && p->take_input)
        p->take_input(0);
    bool escape = false;
    // Stops at a queued quit so that it is not lost. Script lines not yet read are untouched.
    while (!events.empty() && events.front().kind != kUiQuit) {
        const UiEvent& e = events.front();
        if (e.kind == kUiKeyUp && e.code == kKeyEscape)
            escape = true;
        events.pop_front();
    }
    return escape;
}

bool ui_take_interrupt()
{
    return take_interrupt();
}

bool ui_escape_ahead()
{
    if (const Presenter* p = active_presenter()) {
        // A presenter's keys come as events: an Escape among those that have arrived is taken.
        if (p->take_input)
            p->take_input(0);
        for (auto it = events.begin(); it != events.end(); ++it)
            if (it->kind == kUiKeyDown && it->code == kKeyEscape) {
                // Only the key press is removed; its character and release events stay queued.
                events.erase(it);
                return true;
            }
        return false;
    }
    // Queued events come before any unread line, so an Escape in the script is not next in turn.
    if (!events.empty())
        return false;
    if (input_from_text) {
        std::streampos at = input_text.tellg();
        std::string line;
        if (at >= 0 && std::getline(input_text, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line == "\\e")
                return true;
            // Puts the line back. Reading a last line without a newline sets the end flag, so that
            // is cleared before going back to the saved position.
            input_text.clear();
            input_text.seekg(at);
        }
        return false;
    }
    if (input_fd < 0)
        return false;
    // At most one read is made, and none when a complete line is already buffered.
    if (input_bytes.find('\n') == std::string::npos)
        read_more(false);
    // With everything consumed, an ended file counts as Escape; a text script that has ended gives
    // false above.
    if (input_bytes.empty())
        return input_at_eof;
    std::size_t nl = input_bytes.find('\n');
    std::string first = input_bytes.substr(0, nl);
    if (!first.empty() && first.back() == '\r')
        first.pop_back();
    // An unfinished "\e" could be the start of a longer line still arriving, so without a newline
    // it counts only at the end of the input.
    if (first != "\\e" || (nl == std::string::npos && !input_at_eof))
        return false;
    input_bytes.erase(0, nl == std::string::npos ? input_bytes.size() : nl + 1);
    return true;
}

bool ui_take_arrived(const std::function<bool(const UiEvent&)>& match)
{
    if (const Presenter* p = active_presenter(); p && p->take_input) {
        p->take_input(0);
        run_until_idle();
    }
    // Tries events oldest first and returns right after the erase, which invalidates the iterator.
    for (auto it = events.begin(); it != events.end(); ++it)
        if (match(*it)) {
            events.erase(it);
            return true;
        }
    return false;
}

void ui_post_quit()
{
    quit_posted = true;
}

void ui_set_output(std::FILE* out)
{
    output_file = out;
}

std::FILE* ui_output()
{
    std::FILE* out = output_file ? output_file : stdout;
    // Once a write has failed (the reader of a pipe has gone, the disk is full), what is
    // written from then on goes nowhere: the program goes on and quits as usual.
    if (out != null_output && std::ferror(out)) {
        if (!null_output)
            null_output = std::fopen("/dev/null", "w");
        if (null_output)
            output_file = null_output;
        return output_file ? output_file : out;
    }
    return out;
}

void ui_print_tagged(const char* tag, const char* text)
{
    std::FILE* out = ui_output();
    std::fprintf(out, "[%s] ", tag);
    // The 3 covers the two brackets and the space: tag "box" indents later lines by 6, under the
    // first character of the text.
    std::size_t indent = std::strlen(tag) + 3;
    for (const char* p = text; *p; ++p) {
        std::fputc(*p, out);
        // A newline that ends the text gets no indent after it.
        if (*p == '\n' && p[1])
            std::fprintf(out, "%*s", static_cast<int>(indent), "");
    }
    std::size_t n = std::strlen(text);
    if (n == 0 || text[n - 1] != '\n')
        std::fputc('\n', out);
    // Besides showing the line at once, flushing brings a write failure out now, so the next
    // ui_output call can switch streams.
    std::fflush(out);
    if (event_log_on())
        event_log("print", std::string("[") + tag + "] " + text);
}

// Never waits: the answer is settled from the queue or the default, then printed with the box.
int ui_message_box(const char* title, const char* text, int buttons, int default_answer)
{
    int answer = default_answer;
    if (!answers.empty()) {
        const std::string a = answers.front();
        int wanted = 0;
        if (strcasecmp(a.c_str(), "ok") == 0)
            wanted = kAnswerOk;
        else if (strcasecmp(a.c_str(), "cancel") == 0)
            wanted = kAnswerCancel;
        else if (strcasecmp(a.c_str(), "yes") == 0)
            wanted = kAnswerYes;
        else if (strcasecmp(a.c_str(), "no") == 0)
            wanted = kAnswerNo;
        // The answer must be a button the box has: "yes" fits a Yes/No box but not an OK/Cancel
        // one.
        bool fits = (wanted == kAnswerOk && (buttons == kBoxOk || buttons == kBoxOkCancel)) ||
                    (wanted == kAnswerCancel && (buttons == kBoxOkCancel || buttons == kBoxYesNoCancel)) ||
                    ((wanted == kAnswerYes || wanted == kAnswerNo) &&
                     (buttons == kBoxYesNo || buttons == kBoxYesNoCancel));
        // Taken off even when it doesn't fit, so "yes" given to an OK/Cancel box is used up and
        // the default stands.
        answers.pop_front();
        if (fits)
            answer = wanted;
    }
    // A box with only OK returns OK whatever default was passed.
    if (buttons == kBoxOk)
        answer = kAnswerOk;
    const char* name = answer == kAnswerOk ? "OK" : answer == kAnswerCancel ? "Cancel"
                       : answer == kAnswerYes ? "Yes" : "No";
    std::string tag = std::string("box ") + (title ? title : "");
    std::string line = std::string(text ? text : "") + " -> " + name;
    ui_print_tagged(tag.c_str(), line.c_str());
    return answer;
}

// Takes the next answer whatever its text, even "ok" or "yes"; out is left unchanged when there is
// none.
bool ui_take_text_answer(std::string& out)
{
    if (answers.empty())
        return false;
    out = answers.front();
    answers.pop_front();
    return true;
}

void ui_queue_answer(const std::string& answer)
{
    answers.push_back(answer);
}

// Drops the streams without closing them, so they remain their owner's to close. The SIGINT
// handler, once installed, stays in place.
void ui_reset()
{
    events.clear();
    answers.clear();
    input_file = nullptr;
    input_fd = -1;
    input_bytes.clear();
    input_at_eof = false;
    interrupt_flag = 0;
    input_text.clear();
    input_text.str("");
    input_from_text = false;
    input_ended = false;
    quit_posted = false;
    output_file = nullptr;
    ui_command_line = UiCommandLine{};
}

}  // namespace pf
