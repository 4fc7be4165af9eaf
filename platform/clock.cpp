/*
 * Reads calendar time and a millisecond tick, and sleeps. Two variables shared by the functions
 * put a settable count in place of the steady clock for tick_ms and sleep_ms; calendar_seconds
 * stays on real time.
 */
#include "platform/clock.h"

#include <chrono>
#include <thread>

namespace pf {

namespace {
bool g_virtual = false;
std::uint32_t g_virtual_ms = 0;
}  // namespace

std::int64_t calendar_seconds()
{
    return static_cast<std::int64_t>(std::time(nullptr));
}

std::uint32_t tick_ms()
{
    if (g_virtual)
        return g_virtual_ms;
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

bool local_time(std::int64_t seconds, std::tm& out)
{
    std::time_t t = static_cast<std::time_t>(seconds);
    return ::localtime_r(&t, &out) != nullptr;
}

void sleep_ms(unsigned ms)
{
    if (g_virtual) {
        g_virtual_ms += ms;
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void use_virtual_clock(bool on, std::uint32_t start_ms)
{
    // Either switch replaces the count, so advances made before turning the virtual clock on are
    // lost.
    g_virtual = on;
    g_virtual_ms = start_ms;
}

bool virtual_clock_on() { return g_virtual; }

void advance_virtual_clock(std::uint32_t ms) { g_virtual_ms += ms; }

}  // namespace pf
