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

pf::File own_file;
int own_message_highest = 0;
pf::File error_file;
int last_reported_line = 0;
int last_reported_number = 0;
std::string last_reported_source;
int error_count = 0;
bool run_ended = false;

bool read_at(long offset, void* buffer, std::size_t n)
{
    return own_file && std::fseek(own_file.get(), offset, SEEK_SET) == 0 &&
           std::fread(buffer, 1, n, own_file.get()) == n;
}

}  // namespace

void open_own_messages(const std::string& path, const char* error_file_name)
{
    own_message_highest = 0;
    own_file = pf::open_file(path, "rb");
    char tag[8];
    unsigned char m[2];
    if (own_file && std::fread(tag, 1, 8, own_file.get()) == 8 &&
        std::memcmp(tag, kMessageFileTag, 8) == 0 && std::fread(m, 1, 2, own_file.get()) == 2)
        own_message_highest = m[0] << 8 | m[1];
    if (own_message_highest == 0)
        own_file.reset();
    error_file.reset();
    if (error_file_name)
        error_file = pf::open_file(error_file_name, "wb");
}

void close_own_messages()
{
    own_file.reset();
    own_message_highest = 0;
    error_file.reset();
}

std::string own_message_text(int n, int& kind)
{
    kind = kOwnKindEndsRun;
    std::string fallback = "Error " + std::to_string(n);
    if (own_message_highest == 0)
        return fallback;
    long entry = static_cast<long>(n) + kOwnMessageBase;
    if (entry < 0 || entry > own_message_highest)
        entry = 0;
    unsigned char raw[4];
    if (!read_at(10 + 4 * entry, raw, 4))
        return fallback;
    MessageEntry e = decode_entry(raw);
    std::string text(e.length, '\0');
    if (e.length > 0 && !read_at(static_cast<long>(e.offset), text.data(), e.length))
        return fallback;
    kind = e.kind;
    return text;
}

int print_own_message(int n)
{
    int kind;
    std::string text = own_message_text(n, kind);
    std::string prefix = " ";
    int line = 0;
    bool source_changed = false;
    if (kind & kOwnKindShowsPosition) {
        std::string name = current_source_name();
        line = current_source_line();
        if (name != last_reported_source) {
            last_reported_source = name;
            source_changed = true;
        }
        prefix = " " + name + " " + std::to_string(line) + ": ";
    } else {
        last_reported_source.clear();
    }
    if (kind & kOwnKindTakesToken) {
        std::string formatted;
        // A text that does not match stays as it is.
        if (checked_format(formatted, text.c_str(), {fmt_text(token_text().c_str())}) == 0)
            text = formatted;
    }
    bool repeat = line != 0 && line == last_reported_line && n == last_reported_number &&
                  !source_changed;
    if (!repeat) {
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
