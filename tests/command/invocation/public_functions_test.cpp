// The installation's functions: compiled by the build into the shared code file of the
// installation, loaded from there on their first call and called like commands.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "framework/command/name_lookup.h"
#include "platform/files.h"
#include "tests/command/typed_lines.h"

namespace vr {
namespace {

TEST(PublicFunctions, AnInstalledFunctionAnswersAtTheCommandLine)
{
    test::TypedLines typed;
    typed.open({});
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    const int row = lookup_name("radial");
    ASSERT_GE(row, kFunctionValue) << "radial is no function of the definitions";
    const FunctionRecord& f = definitions.functions[static_cast<std::size_t>(row - kFunctionValue)];
    EXPECT_EQ(f.private_flag, 0);  // its code is in the installation's shared file
    EXPECT_GT(f.code_length, 0);
    EXPECT_GT(pf::file_size(std::string(VORN_BUILD_ROOT) + "/bin/tvo/vrmacode.tvo").value_or(0), 8);
    struct Case {
        const char* line;
        double x;
    };
    const Case cases[] = {{"x = radial(3, 4)", 5.0}, {"x = radial(-5, 12)", 13.0}, {"x = radial(0, 0)", 0.0}};
    for (const Case& c : cases) {
        ASSERT_EQ(typed.run(c.line), 0) << c.line << ": " << typed.shown_text();
        SymbolRef s;
        ASSERT_TRUE(find_symbol("x", false, &s));
        double v = -1;
        std::memcpy(&v, definitions.global_pointers[s.value.index], sizeof v);
        EXPECT_EQ(v, c.x) << c.line;
    }
    typed.close();
}

}  // namespace
}  // namespace vr
