// The program road of the import tests: a foreign file written from a text into the test's
// folder and imported by the command a user types.
#pragma once
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/files/program_road.h"

namespace vr::test {

class ImportRoad : public ProgramRoad {
protected:
    // Writes the text as the file and imports it; the import's output.
    std::string import_text(const std::string& name, const std::string& text, int* result = nullptr)
    {
        const std::string path = folder + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        take_output();
        const int e = run("import_lens_file 0 \"" + path + "\"");
        if (result) *result = e;
        else EXPECT_EQ(e, 0) << text;
        return take_output();
    }
};

}  // namespace vr::test
