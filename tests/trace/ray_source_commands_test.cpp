// The ray-source rows with their argument cells as the engine hands them over: against the
// project's own ray-source library (every call succeeds and fills nothing) and against a
// recording library that answers what each case asks, to see what the rows pass, what they
// write back and which state they leave.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "command_road.h"
#include "framework/command/conditions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/invocation.h"
#include "optics/trace/ray_source_commands.h"

namespace vr::test {
namespace {

// What the recording library was called with, and what it answers.
struct Calls {
    std::vector<std::string> log;
    std::string file;
    double scale = 0;
    double args[6] = {};
    int count = 0;
    int result = 0;
    double hand_back = 0;  // left at the address of row 928, or in the ray of row 929
} calls;

int rec_read(const char* file, double scale)
{
    calls.log.push_back("read");
    calls.file = file;
    calls.scale = scale;
    return calls.result;
}
int rec_rotate(double a, double b, double c)
{
    calls.log.push_back("rotate");
    calls.args[0] = a;
    calls.args[1] = b;
    calls.args[2] = c;
    return calls.result;
}
int rec_prepare(double* received, int count, double p1, double p2, double p3, double p4)
{
    calls.log.push_back("prepare");
    calls.args[0] = *received;
    calls.args[1] = p1;
    calls.args[2] = p2;
    calls.args[3] = p3;
    calls.args[4] = p4;
    calls.count = count;
    *received = calls.hand_back;
    return calls.result;
}
int rec_ray(ksRay* ray, int* value)
{
    calls.log.push_back("ray");
    for (int k = 0; k < 7; ++k) ray->v[k] = calls.hand_back + k;
    *value = 77;
    return calls.result;
}
int rec_delete()
{
    calls.log.push_back("delete");
    return calls.result;
}

// The installation's message file gives the refusals their texts.
class RaySource : public CommandRoad {
protected:
    ArgumentCell cells[8];
    ArgumentCell* vector[8];
    char text[64] = {};
    RaySourceLibrary kept = ray_source_library;

    void SetUp() override
    {
        CommandRoad::SetUp();
        clear_state_bits();
        calls = Calls{};
        for (int k = 0; k < 8; ++k) vector[k] = &cells[k];
    }
    void TearDown() override
    {
        ray_source_library = kept;
        arg_vector = nullptr;
        arg_count = 0;
        current_command = -1;
        clear_state_bits();
        CommandRoad::TearDown();
    }
    void use_recorder()
    {
        ray_source_library = {rec_read, rec_rotate, rec_prepare, rec_ray, rec_delete};
    }
    void real(int k, double v)
    {
        cells[k] = ArgumentCell{};
        cells[k].type = kTypeReal;
        cells[k].value.r = v;
    }
    void integer(int k, int v)
    {
        cells[k] = ArgumentCell{};
        cells[k].type = kTypeInt;
        cells[k].value.i = v;
    }
    void file(const char* name)
    {
        std::snprintf(text, sizeof text, "%s", name);
        cells[0] = ArgumentCell{};
        cells[0].type = kTypeChar;
        cells[0].value.p = text;
        cells[0].length = sizeof text;
    }
    // Runs a row with the first n cells; the handler's result, and the command's value in *value.
    int row(int r, int n, int* value)
    {
        current_command = r;
        arg_vector = vector;
        arg_count = n;
        command_result = CommandResult{};
        const int rc = ray_source_command();
        *value = command_result.type == kTypeInt ? command_result.value.i : -12345;
        return rc;
    }
};

TEST_F(RaySource, RowsAgainstTheProjectsLibrary)
{
    int value = -1;
    // Row 926 with a scale of -2: the source is loaded.
    file("source.dat");
    real(1, -2);
    EXPECT_EQ(row(kRowSourceRead, 2, &value), 0);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(flag_test(kStateSourceLoaded), 1);
    // Row 927.
    real(0, 10);
    real(1, 20);
    real(2, 30);
    EXPECT_EQ(row(kRowSourceRotate, 3, &value), 0);
    EXPECT_EQ(value, 0);
    // Row 928: the library leaves the real it was handed, p1.
    real(0, -9);
    integer(1, 100);
    real(2, 3.25);
    real(3, 1);
    real(4, 2);
    real(5, 3);
    EXPECT_EQ(row(kRowSourcePrepare, 6, &value), 0);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(cells[0].value.r, 3.25);
    // Row 929: the library fills nothing, so the record and the integer it was handed arrive
    // as zeros, never as whatever the variables or the stack held.
    for (int k = 0; k < 7; ++k) real(k, 99);
    integer(7, 99);
    EXPECT_EQ(row(kRowSourceRandomRay, 8, &value), 0);
    EXPECT_EQ(value, 0);
    for (int k = 0; k < 7; ++k) EXPECT_EQ(cells[k].value.r, 0.0) << k;
    EXPECT_EQ(cells[7].value.i, 0);
    // Row 930: the source is gone.
    EXPECT_EQ(row(kRowSourceDelete, 0, &value), 0);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(flag_test(kStateSourceLoaded), 0);
}

TEST_F(RaySource, TypedRowsReachTheHandler)
{
    use_recorder();
    ASSERT_EQ(run("ray_source_read(\"lamp.src\", -2)"), 0);
    EXPECT_EQ(calls.file, "lamp.src");
    EXPECT_EQ(calls.scale, 1.0);
    EXPECT_EQ(flag_test(kStateSourceLoaded), 1);
    ASSERT_EQ(run("ray_source_rotate(1, 2, 3)"), 0);
    EXPECT_EQ(calls.args[2], 3.0);
    ASSERT_EQ(run("ray_source_delete"), 0);
    EXPECT_EQ(flag_test(kStateSourceLoaded), 0);
    EXPECT_EQ(calls.log, (std::vector<std::string>{"read", "rotate", "delete"}));
    // The outputs must be variables.
    EXPECT_NE(run("ray_source_prepare(1, 2, 3, 4, 5, 6)"), 0);
    EXPECT_EQ(calls.log.size(), 3u);
}

TEST_F(RaySource, WhatTheRowsPassAndHandBack)
{
    use_recorder();
    int value = 0;
    // The scale: not above 0 becomes 1.
    const struct {
        double given, passed;
    } scales[] = {{-2, 1}, {0, 1}, {2.5, 2.5}, {1e-300, 1e-300}};
    for (const auto& s : scales) {
        file("lamps\\arc.src");
        real(1, s.given);
        EXPECT_EQ(row(kRowSourceRead, 2, &value), 0);
        EXPECT_EQ(calls.scale, s.passed) << s.given;
        EXPECT_EQ(calls.file, "lamps/arc.src");
    }
    // Row 928: the real starts as p1, and the one the library leaves comes back in argument 0;
    // an int variable takes it truncated.
    calls.hand_back = 6.75;
    integer(0, 0);
    real(1, 42);  // a real count is taken as an int
    real(2, 1.5);
    real(3, 2.5);
    real(4, 3.5);
    real(5, 4.5);
    EXPECT_EQ(row(kRowSourcePrepare, 6, &value), 0);
    EXPECT_EQ(calls.args[0], 1.5);
    EXPECT_EQ(calls.args[4], 4.5);
    EXPECT_EQ(calls.count, 42);
    EXPECT_EQ(cells[0].value.i, 6);
    // Row 929: the seven reals in order and the integer.
    calls.hand_back = 0.5;
    for (int k = 0; k < 7; ++k) real(k, 0);
    integer(7, 0);
    EXPECT_EQ(row(kRowSourceRandomRay, 8, &value), 0);
    for (int k = 0; k < 7; ++k) EXPECT_EQ(cells[k].value.r, 0.5 + k) << k;
    EXPECT_EQ(cells[7].value.i, 77);
    // A row the handler does not serve gives 0 and calls nothing.
    calls.log.clear();
    EXPECT_EQ(row(931, 0, &value), 0);
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(calls.log.empty());
}

TEST_F(RaySource, LibraryFailuresArePassedOnWithNothingWrittenBack)
{
    use_recorder();
    calls.result = -7;
    calls.hand_back = 5;
    int value = 0;
    file("missing.src");
    real(1, 1);
    EXPECT_EQ(row(kRowSourceRead, 2, &value), 0);
    EXPECT_EQ(value, -7);
    EXPECT_EQ(flag_test(kStateSourceLoaded), 0);

    real(0, -1);
    integer(1, 3);
    for (int k = 2; k < 6; ++k) real(k, k);
    EXPECT_EQ(row(kRowSourcePrepare, 6, &value), 0);
    EXPECT_EQ(value, -7);
    EXPECT_EQ(cells[0].value.r, -1);

    for (int k = 0; k < 7; ++k) real(k, -1);
    integer(7, -1);
    EXPECT_EQ(row(kRowSourceRandomRay, 8, &value), 0);
    EXPECT_EQ(value, -7);
    for (int k = 0; k < 7; ++k) EXPECT_EQ(cells[k].value.r, -1) << k;
    EXPECT_EQ(cells[7].value.i, -1);

    // Deleting clears the loaded state whatever the library reports.
    flag_set(kStateSourceLoaded);
    EXPECT_EQ(row(kRowSourceDelete, 0, &value), 0);
    EXPECT_EQ(value, -7);
    EXPECT_EQ(flag_test(kStateSourceLoaded), 0);
}

TEST_F(RaySource, RealsThatAreNotFiniteAreRefusedBeforeTheLibrary)
{
    use_recorder();
    const struct {
        int row, count, bad, position;
    } cases[] = {
        {kRowSourceRead, 2, 1, 2},    {kRowSourceRotate, 3, 0, 1},  {kRowSourceRotate, 3, 2, 3},
        {kRowSourcePrepare, 6, 2, 3}, {kRowSourcePrepare, 6, 5, 6}, {kRowSourcePrepare, 6, 1, 2},
    };
    for (const double bad : {double(NAN), double(INFINITY), -double(INFINITY)}) {
        for (const auto& c : cases) {
            calls.log.clear();
            for (int k = 0; k < 8; ++k) real(k, 1);
            if (c.row == kRowSourceRead) file("a.src");
            if (c.row == kRowSourcePrepare) integer(1, 4);
            real(c.bad, bad);
            flag_clear(kStateSourceLoaded);
            int value = 0;
            EXPECT_EQ(row(c.row, c.count, &value), kShownMessage) << c.row << " " << c.bad;
            EXPECT_TRUE(calls.log.empty()) << c.row;
            EXPECT_EQ(flag_test(kStateSourceLoaded), 0);
            const std::string want =
                "Argument " + std::to_string(c.position) + " of the ray-source command is not a finite number.";
            EXPECT_STREQ(message_buffer(), want.c_str());
        }
    }
}

}  // namespace
}  // namespace vr::test
