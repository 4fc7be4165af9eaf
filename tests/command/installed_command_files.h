// Command tests that type real lines need the installation's own definitions, lists and message
// file, as the build made them from data/mpx (installation_files.h opens and closes them).
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "tests/command/installation_files.h"

namespace vr::test {

struct InstalledCommandFiles {
    InstallationFiles files;

    // Call from SetUp; a failure ends the test there.
    void open() { ASSERT_EQ(files.open(), ""); }
    void close() { files.close(); }
};

}  // namespace vr::test
