#include "tools/mps/own_messages.h"

#include <cstdio>
#include <cstring>

#include "framework/command/checked_format.h"
#include "platform/files.h"
#include "tools/mps/lexer.h"
#include "tools/mps/message_file.h"

namespace vr {

namespace {

constexpr int kMaxCountedErrors = 30;

// The own message file is read whole when it is opened: a source full of errors makes as many
// reports, and each would otherwise seek and read the file twice.
std::string own_bytes;
int own_message_highest = 0;
pf::File error_file;
int last_reported_line = 0;
int last_reported_number = 0;
std::string last_reported_source;
int error_count = 0;
bool run_ended = false;

bool read_at(long offset, void* buffer, std::size_t n)
{
    if (offset < 0 || static_cast<std::size_t>(offset) > own_bytes.size() ||
        n > own_bytes.size() - static_cast<std::size_t>(offset))
        return false;
    std::memcpy(buffer, own_bytes.data() + offset, n);
    return true;
}

}  // namespace

void open_own_messages(const std::string& path, const char* error_file_name)
{
    own_message_highest = 0;
    own_bytes = pf::is_directory(path) ? "" : pf::read_file(path).value_or("");
    unsigned char head[10];
    if (read_at(0, head, 10) && std::memcmp(head, kMessageFileTag, 8) == 0)
        own_message_highest = head[8] << 8 | head[9];
    if (own_message_highest == 0)
        own_bytes.clear();
    error_file.reset();
    if (error_file_name)
        error_file = pf::open_file(error_file_name, "wb");
}

void close_own_messages()
{
    own_bytes.clear();
    own_message_highest = 0;
    error_file.reset();
}

namespace {

// The entry of own message n, its text inside the file; false when the file gives none.
bool own_entry(int n, MessageEntry& e)
{
    if (own_message_highest == 0)
        return false;
    long entry = static_cast<long>(n) + kOwnMessageBase;
    if (entry < 0 || entry > own_message_highest)
        entry = 0;
    unsigned char raw[4];
    if (!read_at(10 + 4 * entry, raw, 4))
        return false;
    e = decode_entry(raw);
    return e.offset <= own_bytes.size() && e.length <= own_bytes.size() - e.offset;
}

}  // namespace

std::string own_message_text(int n, int& kind)
{
    MessageEntry e;
    if (!own_entry(n, e)) {
        kind = kOwnKindEndsRun;
        return "Error " + std::to_string(n);
    }
    kind = e.kind;
    return own_bytes.substr(e.offset, e.length);
}

int print_own_message(int n)
{
    // Only the kind is needed to tell a repeat, and a source full of errors repeats most of
    // its reports: the text is taken and formatted for the lines printed.
    MessageEntry e;
    int kind = own_entry(n, e) ? e.kind : kOwnKindEndsRun;
    int line = 0;
    bool source_changed = false;
    std::string name;
    if (kind & kOwnKindShowsPosition) {
        name = current_source_name();
        line = current_source_line();
        if (name != last_reported_source) {
            last_reported_source = name;
            source_changed = true;
        }
    } else {
        last_reported_source.clear();
    }
    bool repeat = line != 0 && line == last_reported_line && n == last_reported_number &&
                  !source_changed;
    if (!repeat) {
        std::string text = own_message_text(n, kind);
        if (kind & kOwnKindTakesToken) {
            std::string formatted;
            // A text that does not match stays as it is.
            if (checked_format(formatted, text.c_str(), {fmt_text(token_text().c_str())}) == 0)
                text = formatted;
        }
        std::string prefix =
            kind & kOwnKindShowsPosition ? " " + name + " " + std::to_string(line) + ": " : " ";
        std::string out = prefix + text + "\n";
        std::fwrite(out.data(), 1, out.size(), error_file ? error_file.get() : stdout);
    }
    last_reported_line = line;
    last_reported_number = n;
    if (kind & kOwnKindEndsRun)
        return -1;
    return repeat ? 0 : 1;
}

void report_compile_error(int n)
{
    if (run_ended)
        return;  // the run is over: what follows is only its unwinding
    if (n >= 0)
        n = kMpsSyntax;
    int r = print_own_message(n);
    if (r == 1 && ++error_count > kMaxCountedErrors)
        r = print_own_message(kMpsTooManyErrors);
    if (r == -1)
        run_ended = true;
}

int compile_error_count() { return error_count; }
bool compile_run_ended() { return run_ended; }

void reset_own_messages()
{
    close_own_messages();
    last_reported_line = 0;
    last_reported_number = 0;
    last_reported_source.clear();
    error_count = 0;
    run_ended = false;
}

}  // namespace vr
