// Runs the loop "for (i = 0; i < 10000000; i++) x = x + i * 0.5;" as a command line and the same
// loop in Lua 5.4, and prints both times and their ratio beside its bar. Not a test: run it by
// hand. An argument sets another loop count (a small one suits an instruction-counting run).
#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "framework/command/interpreter.h"
#include "mpx_fixture.h"

namespace {

// Processor time of this thread: other programs on a busy machine do not count.
double thread_seconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

}  // namespace

int main(int argc, char** argv)
{
    long count = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 10000000;
    if (count < 1 || count > 2000000000) {
        std::fprintf(stderr, "the loop count must be from 1 to 2000000000\n");
        return 1;
    }
    std::string error = mpxtest::install_fixture();
    if (!error.empty()) {
        std::fprintf(stderr, "fixture: %s\n", error.c_str());
        return 1;
    }
    // Each loop runs five times, alternating, and the best processor time of each counts.
    const std::string line_text = "x = 0; for (i = 0; i < " + std::to_string(count) + "; i++) x = x + i * 0.5;";
    const std::string chunk_text =
        "local x = 0.0\nfor i = 0, " + std::to_string(count - 1) + " do x = x + i * 0.5 end\nreturn x";
    const char* line = line_text.c_str();
    const char* chunk = chunk_text.c_str();
    double mpx_time = 1e30, lua_time = 1e30, mpx_x = 0, lua_x = 0;
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    for (int round = 0; round < 5; ++round) {
        double t0 = thread_seconds();
        int e = mpxtest::run_line(line);
        mpx_time = std::min(mpx_time, thread_seconds() - t0);
        mpx_x = mpxtest::global_real("x");
        if (e != 0) {
            std::fprintf(stderr, "the command line failed with %d\n", e);
            return 1;
        }
        t0 = thread_seconds();
        if (luaL_dostring(L, chunk) != LUA_OK) {
            std::fprintf(stderr, "lua: %s\n", lua_tostring(L, -1));
            return 1;
        }
        lua_time = std::min(lua_time, thread_seconds() - t0);
        lua_x = lua_tonumber(L, -1);
        lua_pop(L, 1);
    }
    lua_close(L);

    // Both sums are exact in doubles: 0.5 * (n - 1) * n / 2, with n = 10^7 by default.
    double expected = 0.5 * static_cast<double>(count - 1) * static_cast<double>(count) / 2.0;
    std::printf("command language: %.3f s (x = %.1f)\n", mpx_time, mpx_x);
    std::printf("Lua 5.4:          %.3f s (x = %.1f)\n", lua_time, lua_x);
    std::printf("ratio:            %.2f (bar 3.00)\n", lua_time > 0 ? mpx_time / lua_time : 0.0);
    return mpx_x == lua_x && mpx_x == expected ? 0 : 1;
}
