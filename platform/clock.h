// Calendar time and a millisecond tick. Tests switch the tick to a virtual clock that moves only
// when told, so timers and time-outs are repeatable.
#pragma once
#include <cstdint>
#include <ctime>

namespace pf {

std::int64_t calendar_seconds();       // seconds since the epoch
std::uint32_t tick_ms();               // milliseconds since some fixed moment; wraps at 2^32
bool local_time(std::int64_t seconds, std::tm& out);
void sleep_ms(unsigned ms);            // advances the virtual clock instead when it is on

void use_virtual_clock(bool on, std::uint32_t start_ms = 0);
bool virtual_clock_on();
void advance_virtual_clock(std::uint32_t ms);

}  // namespace pf
