// The ray-trace speed test as typed: its built-in system checked against a trace of the same
// thirteen surfaces written here from the vector form of Snell's law (sphere centres, unit
// normals, the refracted direction), its lines against their formats with a clock whose readings
// the test chooses, and the counts it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "command_road.h"
#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/output_layer.h"
#include "framework/command/text_commands.h"
#include "optics/trace/trace_speed_test.h"

namespace vr::test {
namespace {

struct Vec {
    double x, y, z;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec operator*(double s, Vec a) { return {s * a.x, s * a.y, s * a.z}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Six biconvex lenses (R +100 / -100, 1.0 thick, index 1.523) 0.1 apart in air, then a plane
// 0.1 behind the last. The ray starts on surface 1's vertex plane at (10, 10, 0), aimed from an
// object point at (0, -1e18, -1e20); it ends on the plane, given in the plane's vertex frame.
struct Traced {
    Vec position, direction;
};

Traced snell_trace()
{
    Vec p{10, 10, 0};
    const double a = 10 / 1e20, b = (10 + 1e18) / 1e20;
    Vec d = (1 / std::sqrt(a * a + b * b + 1)) * Vec{a, b, 1};
    double vertex = 0, n = 1.0;
    for (int k = 1; k <= 13; ++k) {
        if (k > 1) vertex += (k % 2 == 0) ? 1.0 : 0.1;
        const double n2 = (k <= 12 && k % 2 == 1) ? 1.523 : 1.0;
        Vec normal;
        if (k == 13) {
            p = p + ((vertex - p.z) / d.z) * d;
            normal = {0, 0, 1};
        } else {
            const double R = k % 2 == 1 ? 100.0 : -100.0;
            const Vec centre{0, 0, vertex + R};
            const Vec w = p - centre;
            const double half = dot(w, d), rest = dot(w, w) - R * R;
            const double root = std::sqrt(half * half - rest);
            // Of the two crossings of the sphere, the one near the vertex.
            const Vec first = p + (-half - root) * d, second = p + (-half + root) * d;
            p = std::fabs(first.z - vertex) < std::fabs(second.z - vertex) ? first : second;
            normal = (1 / R) * (p - centre);
        }
        double cos_i = dot(normal, d);
        if (cos_i < 0) {
            normal = -1.0 * normal;
            cos_i = -cos_i;
        }
        const double mu = n / n2;
        const double cos_r = std::sqrt(1 - mu * mu * (1 - cos_i * cos_i));
        d = mu * d + (cos_r - mu * cos_i) * normal;
        n = n2;
    }
    return {{p.x, p.y, p.z - vertex}, d};
}

// The readings a run of the test gets: the mark, then the lap and stop times.
std::vector<std::uint32_t> readings;
std::size_t next_reading = 0;

std::uint32_t scripted_clock(int mode)
{
    if (mode == 1) return 0;
    return next_reading < readings.size() ? readings[next_reading++] : 0;
}

class SpeedTest : public CommandRoad {
protected:
    void SetUp() override
    {
        CommandRoad::SetUp();
        speed_test_clock = scripted_clock;
        next_reading = 0;
    }
    void TearDown() override
    {
        speed_test_clock = elapsed_ms;
        CommandRoad::TearDown();
    }

    // The output of one run with the lap and stop readings given.
    std::string run_test(int rays, std::uint32_t lap, std::uint32_t stop)
    {
        readings = {lap, stop};
        next_reading = 0;
        EXPECT_EQ(run("trace_speed_test " + std::to_string(rays)), 0);
        return take_output();
    }
};

std::vector<std::string> split_lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// The three numbers after the label of a line "label = a b c".
std::vector<double> numbers_after(const std::string& line, const char* label)
{
    double v[3];
    std::string f = std::string(label) + " = %lf %lf %lf";
    EXPECT_EQ(std::sscanf(line.c_str(), f.c_str(), &v[0], &v[1], &v[2]), 3) << line;
    return {v[0], v[1], v[2]};
}

TEST_F(SpeedTest, LastRayAgreesWithAnIndependentTrace)
{
    const std::vector<std::string> lines = split_lines(run_test(1, 10, 30));
    ASSERT_GE(lines.size(), 11u);
    const Traced want = snell_trace();
    const std::vector<double> p = numbers_after(lines[8], "x, y, z");
    const std::vector<double> d = numbers_after(lines[9], "k, l, m");
    const double pw[3] = {want.position.x, want.position.y, want.position.z};
    const double dw[3] = {want.direction.x, want.direction.y, want.direction.z};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(p[i], pw[i], 1e-12) << "position " << i;
        EXPECT_NEAR(d[i], dw[i], 1e-12) << "direction " << i;
    }
    // The ray is well off the axis and strongly bent, so the check means something.
    EXPECT_GT(std::fabs(pw[0] - 10), 1.0);
    EXPECT_LT(dw[2], 0.9);
    // The last medium is air: the optical cosines are unit up to rounding.
    double error = 1;
    ASSERT_EQ(std::sscanf(lines[10].c_str(), "error   = %lf", &error), 1) << lines[10];
    EXPECT_LT(std::fabs(error), 1e-14);
}

TEST_F(SpeedTest, LinesHaveTheirFormatsAndTheSpeedComesFromTheClock)
{
    // Four rays: the last starts at the corner (10, 10) as the single ray does. Lap at 250 ms,
    // stop at 750 ms: 4 rays x 10 surfaces / 0.5 s.
    const std::string text = run_test(4, 250, 750);
    const std::vector<std::string> lines = split_lines(text);
    ASSERT_EQ(lines.size(), 12u) << text;
    const std::vector<std::string> fixed = {"",        "Number of rays is 4", "START...",
                                            "LAP...",  "STOP!!!",             "Ray-tracing speed is    80.0 surfs/sec",
                                            "",        "Accuracy test:"};
    for (std::size_t i = 0; i < fixed.size(); ++i) EXPECT_EQ(lines[i], fixed[i]) << "line " << i;
    // The numbers in fields of 16 with 12 decimals.
    char expect[128];
    std::vector<double> p = numbers_after(lines[8], "x, y, z");
    std::snprintf(expect, sizeof expect, "x, y, z = %16.12f %16.12f %16.12f", p[0], p[1], p[2]);
    EXPECT_EQ(lines[8], expect);
    std::vector<double> d = numbers_after(lines[9], "k, l, m");
    std::snprintf(expect, sizeof expect, "k, l, m = %16.12f %16.12f %16.12f", d[0], d[1], d[2]);
    EXPECT_EQ(lines[9], expect);
    EXPECT_TRUE(std::regex_match(lines[10], std::regex(R"(error   = -?\d\.\d{7}e[-+]\d{2,3})"))) << lines[10];
    EXPECT_EQ(lines[11], "");
    // The same last ray as the single-ray run.
    const std::vector<std::string> one = split_lines(run_test(1, 1, 2));
    EXPECT_EQ(one[8], lines[8]);
    EXPECT_EQ(one[9], lines[9]);
}

TEST_F(SpeedTest, RunWithinOneTickIsTooFastToTime)
{
    const struct {
        std::uint32_t lap, stop;
        const char* line;
    } cases[] = {
        {0, 0, "Ray-tracing speed is too fast to time"},
        {120, 120, "Ray-tracing speed is too fast to time"},
        {0, 1, "Ray-tracing speed is 20000.0 surfs/sec"},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> lines = split_lines(run_test(2, c.lap, c.stop));
        ASSERT_GE(lines.size(), 6u);
        EXPECT_EQ(lines[5], c.line) << c.lap << " " << c.stop;
    }
}

TEST_F(SpeedTest, CountsOutsideOneToTheLimitAreRefused)
{
    // Typed counts meet the argument record.
    for (const char* line : {"trace_speed_test 0", "trace_speed_test -3", "trace_speed_test 100000001",
                             "trace_speed_test 2.5"}) {
        shown.clear();
        EXPECT_NE(run(line), 0) << line;
        EXPECT_EQ(take_output(), "") << line;
        EXPECT_EQ(shown.size(), 1u) << line;
    }
    // The handler's own check, for counts that reach it past the record.
    ArgumentCell cell;
    ArgumentCell* cells[1] = {&cell};
    struct {
        std::int16_t type;
        double value;
    } cases[] = {{kTypeInt, 0}, {kTypeInt, -1}, {kTypeInt, 100000001}, {kTypeReal, 2.5},
                 {kTypeReal, NAN}, {kTypeReal, 1e300}, {kTypeChar, 5}};
    for (const auto& c : cases) {
        cell = ArgumentCell{};
        cell.type = c.type;
        if (c.type == kTypeReal)
            cell.value.r = c.value;
        else
            cell.value.i = static_cast<std::int32_t>(c.value);
        arg_vector = cells;
        arg_count = 1;
        EXPECT_EQ(ray_trace_speed_test_command(), kShownMessage) << c.type << " " << c.value;
        EXPECT_STREQ(message_buffer(), "The number of rays must be a whole number from 1 to 100000000.");
        EXPECT_EQ(take_output(), "");
    }
    arg_vector = nullptr;
    arg_count = 0;
    // A real that is whole is a count.
    cell = ArgumentCell{};
    cell.type = kTypeReal;
    cell.value.r = 2;
    arg_vector = cells;
    arg_count = 1;
    readings = {0, 0};
    EXPECT_EQ(ray_trace_speed_test_command(), 0);
    arg_vector = nullptr;
    arg_count = 0;
    if (output_line_state.length > 0) output_flush_line();
    EXPECT_EQ(split_lines(take_output())[1], "Number of rays is 2");
}

}  // namespace
}  // namespace vr::test
