#include "framework/command/code_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <unistd.h>

#include "framework/command/definition_set.h"
#include "platform/files.h"

namespace vr {
namespace {

// A code file whose block i is filled with the byte i + 1, so a loaded block shows where it
// came from.
class CodeArea : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = *pf::private_temp_directory() + "/code_area_" + std::to_string(::getpid());
        pf::make_directories(dir);
        path = dir + "/code.tvo";
        std::string file(kCodeTag, kCodeTag + 8);
        DefinitionSet set;
        set.code_area_size = 0x8000 + 1000;
        set_command(set, 0, "a", CommandRecord{});
        for (int len : {600, 500, 300, 200}) {
            FunctionRecord f;
            f.code_offset = static_cast<std::int32_t>(file.size());
            f.code_length = static_cast<std::int16_t>(len);
            file.append(len, static_cast<char>(set.functions.size() + 1));
            add_function(set, "f" + std::to_string(set.functions.size()), f);
        }
        FunctionRecord too_long;
        too_long.code_length = 1001;
        add_function(set, "too_long", too_long);
        ASSERT_TRUE(pf::write_file_atomic(path, file));
        ASSERT_EQ(install_definitions(set), 0);
        shared_code_file = pf::open_file(path, "rb");
        ASSERT_TRUE(shared_code_file);
    }
    void TearDown() override
    {
        close_code_file();
        clear_definitions();
        pf::remove_file(path);
        pf::remove_directory(dir);
    }
    bool holds(int offset, int length, int byte) const
    {
        for (int i = 0; i < length; ++i)
            if (definitions.code_area[offset + i] != byte) return false;
        return true;
    }
    std::string dir, path;
};

TEST_F(CodeArea, LoadingPastTheAreaUnloadsEveryFunction)
{
    auto& fns = definitions.functions;
    ASSERT_EQ(load_function_code(fns[0]), 0);
    EXPECT_EQ(fns[0].area_offset, 0x8000);
    EXPECT_TRUE(holds(0x8000, 600, 1));
    // 500 bytes do not fit in the 400 left: everything goes, and the new one starts at 0x8000.
    ASSERT_EQ(load_function_code(fns[1]), 0);
    EXPECT_EQ(fns[0].area_offset, -1);
    EXPECT_EQ(fns[1].area_offset, 0x8000);
    EXPECT_TRUE(holds(0x8000, 500, 2));
    ASSERT_EQ(load_function_code(fns[2]), 0);
    EXPECT_EQ(fns[2].area_offset, 0x8000 + 500);
    // 200 bytes with exactly 200 left: not below the free space, so the area is emptied.
    ASSERT_EQ(load_function_code(fns[3]), 0);
    EXPECT_EQ(fns[1].area_offset, -1);
    EXPECT_EQ(fns[2].area_offset, -1);
    EXPECT_EQ(fns[3].area_offset, 0x8000);
    // The unloaded function comes back on demand, with its own code.
    ASSERT_EQ(load_function_code(fns[0]), 0);
    EXPECT_EQ(fns[0].area_offset, 0x8000 + 200);
    EXPECT_TRUE(holds(0x8000 + 200, 600, 1));
    // Longer than the whole function part: refused without unloading the others.
    EXPECT_EQ(load_function_code(fns[4]), -1);
    EXPECT_EQ(fns[0].area_offset, 0x8000 + 200);
}

TEST_F(CodeArea, MissingOrShortCodeFailsTheLoad)
{
    auto& fns = definitions.functions;
    fns[1].code_offset = 5000;  // past the end of the file
    EXPECT_EQ(load_function_code(fns[1]), -1);
    EXPECT_EQ(fns[1].area_offset, -1);
    close_code_file();
    EXPECT_EQ(load_function_code(fns[0]), -1);
}

}  // namespace
}  // namespace vr
