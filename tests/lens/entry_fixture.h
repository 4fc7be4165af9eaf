// The lens fixture with what the entry, general data and group commands need: command names
// by row, reals printed in a fixed form, and a way to run a handler with typed arguments as the
// command layer would.
#pragma once
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "framework/command/command_model.h"
#include "framework/command/definition_store.h"
#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/message_texts.h"
#include "framework/command/preferences.h"
#include "tests/lens/lens_fixture.h"

namespace vr {

// An argument as typed: an integer, a real, a text, or one that was not given.
struct NotGiven {};
using Arg = std::variant<int, double, const char*, NotGiven>;

class EntryFixture : public LensFixture {
protected:
    void SetUp() override
    {
        LensFixture::SetUp();
        lens_services.command_name = [](int row) -> const char* {
            static const std::map<int, const char*> names = {
                {486, "ast"}, {489, "uni"}, {490, "obh"}, {491, "ang"}, {492, "gih"}, {493, "tem"},
                {495, "ebr"}, {496, "nao"}, {498, "nap"}, {499, "fno"}, {500, "rfs"}, {504, "afo"},
                {506, "lens_title"}, {507, "des"}, {508, "sno"}, {1146, "end"}, {747, "spl"},
                {519, "make_group"}, {683, "lme"}, {801, "pfl"}, {769, "apn"}, {780, "apk"},
                {687, "bdi"}, {688, "bdd"}, {689, "vx"}, {690, "pf"}};
            auto it = names.find(row);
            return it == names.end() ? "?" : it->second;
        };
        lens_services.output_real = [](double v) {
            char t[40];
            std::snprintf(t, sizeof t, "%.10g", v);
            output_text(t);
        };
    }
    void TearDown() override
    {
        arg_vector = nullptr;
        arg_count = 0;
        LensFixture::TearDown();
    }
    // Runs handler for command row with the arguments.
    int run(int (*handler)(), int row, std::vector<Arg> args = {})
    {
        cells.assign(args.size(), ArgumentCell{});
        pointers.clear();
        texts.clear();
        texts.reserve(args.size());
        for (std::size_t i = 0; i < args.size(); ++i) {
            ArgumentCell& c = cells[i];
            if (auto* n = std::get_if<int>(&args[i])) {
                c.type = kTypeInt;
                c.value.i = *n;
            } else if (auto* r = std::get_if<double>(&args[i])) {
                c.type = kTypeReal;
                c.value.r = *r;
            } else if (auto* t = std::get_if<const char*>(&args[i])) {
                texts.emplace_back(*t);
                c.type = kTypeChar;
                c.value.p = texts.back().data();
                c.length = std::int16_t(texts.back().size() + 1);
            } else {
                c.type = kTypeInt;
                c.mark = 1;  // the default was taken for a missing value
            }
        }
        for (ArgumentCell& c : cells) pointers.push_back(&c);
        current_command = row;
        arg_vector = pointers.data();
        arg_count = int(pointers.size());
        message_buffer_text[0] = '\0';
        return handler();
    }
    std::string buffer() const { return message_buffer_text; }
    std::string last_shown() const { return shown.empty() ? "" : shown.back(); }

    std::vector<ArgumentCell> cells;
    std::vector<ArgumentCell*> pointers;
    std::vector<std::string> texts;
};

}  // namespace vr
