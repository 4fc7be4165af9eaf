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

#include "framework/command/definitions.h"
#include "framework/command/name_lookup.h"
#include "tests/command/tvo_fixture.h"

namespace vr {
namespace {

// Code files in the folders: the shared one with local symbol tables after each block, and the
// private one in the data folder.
class CodeFiles : public vr_test::TvoFolders {
protected:
    void TearDown() override
    {
        close_code_file();
        drop_local_symbols();
        clear_definitions();
        TvoFolders::TearDown();
    }
};

TEST_F(CodeFiles, PrivateCodeAndLocalSymbols)
{
    std::string shared(kCodeTag, kCodeTag + 8);
    shared += "ABCD";  // function 0's code
    SymbolTable locals;
    ASSERT_TRUE(make_symbol_table({{"k", {3, kTypeInt, kDimScalar}}, {"buf", {4, kTypeChar | kSymIndexed, kDimOne}}},
                                  &locals, nullptr));
    for (const auto* block : {&locals.names, &locals.values}) {
        shared += static_cast<char>(block->size() & 0xff);
        shared += static_cast<char>(block->size() >> 8);
        shared.append(block->begin(), block->end());
    }
    put(root, kSharedCodeFile, shared);
    put(data, kPrivateCodeFile, std::string(kCodeTag, kCodeTag + 8) + "xyz");

    DefinitionSet set;
    set_command(set, 0, "a", CommandRecord{});
    FunctionRecord f0;
    f0.code_offset = 8;
    f0.code_length = 4;
    add_function(set, "f0", f0);
    FunctionRecord f1;
    f1.code_offset = 8;
    f1.code_length = 3;
    f1.private_flag = 1;
    add_function(set, "f1", f1);
    set.local_symbols_flag = 1;
    ASSERT_EQ(install_definitions(set), 0);
    definitions_folder = 1;
    ASSERT_EQ(open_code_file(), 0);
    ASSERT_TRUE(shared_code_file);

    auto& fns = definitions.functions;
    ASSERT_EQ(load_function_code(fns[1]), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&definitions.code_area[0x8000]), 3), "xyz");
    ASSERT_EQ(load_function_code(fns[0]), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&definitions.code_area[0x8003]), 4), "ABCD");

    // The caller of the running command is function 0: its locals come after its code, and a
    // second load for the same function reads nothing.
    int reads = local_symbol_reads;
    load_local_symbols(0, 2, kFunctionValue | 0);
    load_local_symbols(0, 2, kFunctionValue | 0);
    EXPECT_EQ(local_symbol_reads, reads + 1);
    SymbolRef ref;
    ASSERT_TRUE(find_symbol("buf", true, &ref));
    EXPECT_TRUE(ref.local);
    EXPECT_EQ(ref.value.index, 4);
    EXPECT_FALSE(find_symbol("buf", false, &ref));  // without locals only the globals count
    // Too shallow a call, a caller that is a command, or a release drop them.
    for (auto [depth, caller] : {std::pair{1, kFunctionValue | 0}, std::pair{2, 5}}) {
        load_local_symbols(0, 2, kFunctionValue | 0);
        load_local_symbols(0, depth, caller);
        EXPECT_TRUE(local_symbols.empty());
    }
    load_local_symbols(0, 2, kFunctionValue | 0);
    load_local_symbols(1, 2, kFunctionValue | 0);
    EXPECT_EQ(local_symbols_owner, 0);
    // Function 1's block is followed by nothing readable: no tables.
    load_local_symbols(0, 2, kFunctionValue | 1);
    EXPECT_TRUE(local_symbols.empty());

    // A code file with a wrong tag stops; a missing one is allowed.
    close_code_file();
    put(root, kSharedCodeFile, "tvxx_01");
    EXPECT_EQ(open_code_file(), -1);
    pf::remove_file(root + "/bin/tvo/vr" + kSharedCodeFile);
    EXPECT_EQ(open_code_file(), 0);
    EXPECT_FALSE(shared_code_file);
    pf::remove_file(data + "/bin/tvo/vr" + kPrivateCodeFile);
    EXPECT_EQ(load_function_code(fns[1]), -1);
}

}  // namespace
}  // namespace vr
