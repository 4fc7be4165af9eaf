// A small lens in memory for the lens tests: tables of 8 surfaces and 6 wavelengths, a new
// lens, and the framework's own output, state bits and message file (as the build made it),
// with what the user would see recorded: the finished text lines and the messages shown.
#pragma once
#include <gtest/gtest.h>

#include <regex>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <cstdlib>
#include <cstring>

#include "framework/command/conditions.h"
#include "framework/command/definition_store.h"
#include "framework/command/error_reporting.h"
#include "framework/command/message_texts.h"
#include "framework/command/output_layer.h"
#include "framework/command/preferences.h"
#include "optics/lens/glass_catalog.h"
#include "optics/lens/lens_alloc.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_services.h"
#include "platform/files.h"
#include "tests/command/line_records.h"

namespace vr {

// What the user would see (tests/command/line_records.h): the messages shown (message line and
// boxes) and the text lines printed, each line ended by "\n", since the last clear.
inline test::LineRecords lens_records;
inline std::vector<std::string>& shown = lens_records.messages;
inline std::string& printed = lens_records.printed;
inline const double* fake_wavelengths = nullptr;
inline void clear_shown() { shown.clear(); }
inline const double* fake_weights = nullptr;

// Message n as the lens code shows it when it offers one number and a text.
inline std::string message_with(int n, long long value = 0, const char* text = nullptr)
{
    if (n == 0) return text ? text : "";
    const double number = static_cast<double>(value);
    const std::vector<FormatArg> args = offered_message_values(n, std::span<const double>(&number, 1), text);
    std::string out;
    checked_format(out, message_text(n), std::span<const FormatArg>(args.data(), args.size()));
    return out;
}

// True when shown is message n: its text wherever the message shows a text (when text is
// given), any number where it shows a number.
inline bool message_matches(const std::string& shown_text, int n, const std::string& text = "")
{
    const std::string form = message_text(n);
    std::string pattern;
    for (std::size_t i = 0; i < form.size(); ++i) {
        const char c = form[i];
        if (c == '%' && i + 1 < form.size() && form[i + 1] == '%') {
            pattern += "%";
            ++i;
        } else if (c == '%') {
            std::size_t j = i + 1;
            while (j < form.size() && std::strchr("-+ #0123456789.lh", form[j])) ++j;
            const char kind = j < form.size() ? form[j] : 's';
            if (kind == 's') pattern += text.empty() ? std::string(".*") : std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
            else if (kind == 'c') pattern += ".";
            else pattern += "[-+0-9.eE]+";
            i = j;
        } else if (std::strchr(".^$|()[]{}*+?\\", c)) {
            pattern += '\\';
            pattern += c;
        } else {
            pattern += c;
        }
    }
    return std::regex_match(shown_text, std::regex(pattern));
}
inline bool message_shown(int n, const std::string& text = "")
{
    for (const std::string& s : shown)
        if (message_matches(s, n, text)) return true;
    return false;
}

class LensFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake_wavelengths = nullptr;
        fake_weights = nullptr;
        lens_services = LensServices{};
        lens_services.max_surfaces = 8;
        lens_services.max_wavelengths = 6;
        lens_services.designer = [] { return "J. Doe"; };
        lens_services.wavelength_default = [](int i) {
            static const double ini[3] = {0.58756, 0.48613, 0.65627};
            return fake_wavelengths ? fake_wavelengths[i] : ini[i];
        };
        lens_services.weight_default = [](int i) { return fake_weights ? fake_weights[i] : 1.0; };

        // The framework's output as the main loop has it, recorded.
        lens_records.view_width = kLineCapacity;
        lens_records.start();
        saved_root = root_dir;
        saved_data = data_dir;
        root_dir = VORN_BUILD_ROOT;
        data_dir = std::string(VORN_BUILD_ROOT) + "/no-such-data-folder";
        tvo_set_app_prefix("vr");
        ASSERT_EQ(open_message_file(), 0);

        // The hand-made catalogs, and a private catalog of the test's own.
        char dir[] = "/tmp/vorn-lens-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        private_dir = dir;
        if (with_private_catalog)
            pf::copy_file(VORN_TEST_DATA "/glass/private.glc", private_dir + "/private.glc");
        set_glass_catalog_folders(VORN_TEST_DATA "/glass", private_dir);
        ASSERT_EQ(allocate_lens(), 0);
        new_lens();
    }
    void TearDown() override
    {
        release_lens();
        lens_services = LensServices{};
        close_message_file();
        root_dir = saved_root;
        data_dir = saved_data;
        lens_records.stop();
        clear_state_bits();
        if (auto entries = pf::list_directory(private_dir)) {
            for (const auto& e : *entries) pf::remove_file(private_dir + "/" + e.name);
        }
        pf::remove_directory(private_dir);
    }
    // The text printed so far, the line still open included.
    std::string printed_text() const { return printed + std::string(output_line_state.text, std::size_t(output_line_state.length)); }

    bool with_private_catalog = true;
    std::string private_dir;
    std::string saved_root, saved_data;
};

}  // namespace vr
