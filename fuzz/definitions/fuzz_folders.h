// One installation and data folder for a whole fuzz run; each input is written as a file.
#pragma once
#include <stdlib.h>

#include <string>

#include "framework/command/definition_store.h"
#include "platform/files.h"

namespace vr_fuzz {

inline const std::string& folders()
{
    static std::string top = [] {
        char tmpl[] = "/tmp/vorn-fuzz-XXXXXX";
        std::string t = mkdtemp(tmpl) ? tmpl : "/tmp";
        pf::make_directories(t + "/root/bin/tvo");
        pf::make_directories(t + "/data/bin/tvo");
        vr::root_dir = t + "/root";
        vr::data_dir = t + "/data";
        vr::tvo_set_app_prefix("vr");
        return t;
    }();
    return top;
}

inline void put_root_file(const char* name, const std::uint8_t* data, std::size_t size)
{
    pf::write_file_atomic(folders() + "/root/bin/tvo/vr" + name,
                          std::string(reinterpret_cast<const char*>(data), size));
}

}  // namespace vr_fuzz
