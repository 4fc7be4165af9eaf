// The X presenter's speed. Without arguments: a full 1280 x 1024 frame put with XPutImage and
// synced, median of 50 (bar 5 ms). With an event log written by vornapp (VORN_EVENT_LOG) while
// keys were typed into it: from each key-down to the idle pass after it, the time the program took
// to handle the key and present the frame, median (bar 20 ms). Needs DISPLAY (an Xvfb will do).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/raster.h"
#include "platform/x11/x11_presenter.h"

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2) {
        std::ifstream in(argv[1]);
        std::vector<double> waits;
        double key_at = -1;
        for (std::string line; std::getline(in, line);) {
            std::istringstream s(line);
            double ms = 0;
            std::string kind, what;
            s >> ms >> kind >> what;
            if (kind == "input" && what == "keydown" && key_at < 0)
                key_at = ms;
            else if (kind == "idle" && key_at >= 0) {
                waits.push_back(ms - key_at);
                key_at = -1;
            }
        }
        if (waits.empty()) {
            std::printf("key press to presented frame: no key presses in %s\n", argv[1]);
            return 1;
        }
        std::printf("key press to presented frame: %.2f ms (bar 20 ms, median of %zu)\n", median(waits), waits.size());
        return 0;
    }
    std::string why;
    if (!std::getenv("DISPLAY") || !pf::x11::start_x11_presenter(why)) {
        std::printf("present a full frame: skipped (no display%s%s)\n", why.empty() ? "" : ": ", why.c_str());
        return 0;
    }
    pf::Raster r;
    std::vector<double> times;
    for (int i = 0; i < 50; ++i) {
        pf::raster_init(r, 1280, 1024, static_cast<pf::Colour>(0x102030 + i * 0x010101));
        times.push_back(pf::x11::bench_put_frame(r));
    }
    std::printf("present a full 1280 x 1024 frame: %.2f ms (bar 5 ms, median of 50)\n", median(times));
    pf::x11::stop_x11_presenter();
    return 0;
}
