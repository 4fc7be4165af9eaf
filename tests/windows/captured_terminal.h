// What the terminal prints, caught in a temporary file: the dialogs' tagged lines as a script
// would see them.
#pragma once
#include <cstdio>
#include <string>

#include "platform/ui_headless.h"

namespace vr::test {

struct CapturedTerminal {
    std::FILE* out = nullptr;

    // A fresh headless layer printing into the file.
    void start()
    {
        pf::ui_reset();
        out = std::tmpfile();
        pf::ui_set_output(out);
    }
    void stop()
    {
        pf::ui_reset();
        if (out) std::fclose(out);
        out = nullptr;
    }
    std::string printed()
    {
        if (!out) return "";
        std::fflush(out);
        std::rewind(out);
        std::string s;
        char buf[512];
        while (std::fgets(buf, sizeof buf, out)) s += buf;
        return s;
    }
};

}  // namespace vr::test
