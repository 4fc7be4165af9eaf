/*
 * Appends timed lines to one log file held in a global handle, where null means that logging is
 * off and entries are dropped. Opening closes an earlier log first and restarts the time.
 */
#include "platform/event_log.h"

#include <chrono>
#include <cstdio>

#include "platform/env.h"

namespace pf {

namespace {
std::FILE* log_file = nullptr;
std::chrono::steady_clock::time_point opened;
}  // namespace

bool event_log_open_from_env()
{
    std::optional<std::string> path = get_env("VORN_EVENT_LOG");
    // Unset or empty counts as success, since no log was asked for.
    if (!path || path->empty())
        return true;
    return event_log_open(*path);
}

bool event_log_open(const std::string& path)
{
    event_log_close();
    log_file = std::fopen(path.c_str(), "w");
    opened = std::chrono::steady_clock::now();
    return log_file != nullptr;
}

bool event_log_on() { return log_file != nullptr; }

void event_log(const char* kind, const std::string& text)
{
    if (!log_file)
        return;
    // The count is in microseconds: 1234567 prints as 1234.567 milliseconds.
    auto ms = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - opened).count();
    // One line per entry: a text with line breaks keeps them as "\n".
    std::string flat;
    // CRs are dropped, so a CR LF also gives a single "\n".
    for (char c : text)
        flat += c == '\n' ? std::string("\\n") : c == '\r' ? std::string() : std::string(1, c);
    std::fprintf(log_file, "%lld.%03lld %s %s\n", static_cast<long long>(ms / 1000), static_cast<long long>(ms % 1000), kind,
                 flat.c_str());
    std::fflush(log_file);
}

void event_log_close()
{
    if (log_file)
        std::fclose(log_file);
    log_file = nullptr;
}

}  // namespace pf
