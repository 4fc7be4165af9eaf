#include "engine_setup.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <utility>

#include "framework/command/argument_acquisition.h"
#include "framework/command/compiler.h"
#include "framework/command/conditions.h"
#include "framework/command/definition_set.h"
#include "framework/command/definition_store.h"
#include "framework/command/dispatch.h"
#include "framework/command/error_reporting.h"
#include "framework/command/handler_table.h"
#include "framework/command/interpreter.h"
#include "framework/command/invocation.h"
#include "framework/command/lists.h"
#include "framework/command/message_texts.h"
#include "framework/command/output_layer.h"

using namespace vr;

namespace enginetest {

const std::vector<std::pair<int, std::string>> kTestMessages = {
    {-5, "E5 too deep"},
    {-10, "E10 no room"},
    {-11, "E11 syntax"},
    {-14, "E14 not available"},
    {-15, "E15 wrong result type"},
    {-16, "E16 no result"},
    {-20, "E20 below %d"},
    {-21, "E21 no match %s"},
    {-22, "E22 char range"},
    {-23, "Enter %s"},
    {-24, "Choose %s"},
    {-29, "E29 shorter than %d"},
    {-30, "E30 longer than %d"},
    {-31, "E31 below %g"},
    {-32, "E32 above %g"},
    {-37, "E37 bad default"},
    {-38, "E38 real for int"},
    {-40, "E40 limit"},
    {-43, "E43 empty list"},
    {-48, "E48 above %d"},
    {-60, "E60 refused"},
    {-74, "= %s"},
    {-77, "Error in the command line"},
    {-78, "Error in line %d of %s"},
    {-79, "In an argument of "},
    {-81, "In "},
    {-82, "In the command line"},
    {-83, "argument %d"},
    {-88, "Go on?"},
    {-90, "Called from:"},
    {-116, "E116 no string preference %s"},
    {-241, "PreCmd"},
    {-242, "@forward"},
    {-3001, "%s is not available in this build."},
};

std::vector<Call> calls;

namespace {

std::function<int()> slots[kHandlerCount];

template <int N>
int trampoline()
{
    if (slots[N])
        return slots[N]();
    record_call();
    return 0;
}

template <int... N>
constexpr std::array<CommandHandler, sizeof...(N)> make_table(std::integer_sequence<int, N...>)
{
    return {trampoline<N>...};
}
const std::array<CommandHandler, kHandlerCount> test_table = make_table(std::make_integer_sequence<int, kHandlerCount>{});

std::string message_file()
{
    int highest = 0;
    for (const auto& m : kTestMessages)
        highest = std::max(highest, m.first + 4000);
    std::vector<std::pair<int, std::string>> entries(static_cast<std::size_t>(highest) + 1);
    entries[0] = {2, "no such message"};
    for (const auto& m : kTestMessages) {
        int kind = m.first == -74 ? 1 : 2;
        entries[static_cast<std::size_t>(m.first + 4000)] = {kind, m.second};
    }
    std::string file("tvms_01", 8);
    file += static_cast<char>(highest >> 8);
    file += static_cast<char>(highest & 0xff);
    std::uint32_t offset = 14u + 4u * static_cast<std::uint32_t>(highest);
    std::string pool;
    for (const auto& e : entries) {
        const std::string& text = e.second.empty() ? entries[0].second : e.second;
        int kind = e.second.empty() ? entries[0].first : e.first;
        std::uint32_t at = offset + static_cast<std::uint32_t>(pool.size());
        file += static_cast<char>((at >> 8) & 0xff);
        file += static_cast<char>(at & 0xff);
        file += static_cast<char>(text.size());
        file += static_cast<char>((kind << 2) | ((at >> 16) & 3));
        pool += text;
        pool += '\0';
    }
    return file + pool;
}

void write_file(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string title_preference = "A title";
std::string lens_preference = "lens.len";

void* preference(int n, int* type)
{
    *type = kPreferenceText;
    if (n == 7)
        return title_preference.data();
    if (n == 36)
        return lens_preference.data();
    return nullptr;
}

ArgumentDescriptor typed(int value_type)
{
    ArgumentDescriptor d;
    d.value_type = static_cast<std::uint8_t>(value_type);
    return d;
}

std::string install_files(std::string* top)
{
    char tmpl[] = "/tmp/vorn-engine-XXXXXX";
    if (!mkdtemp(tmpl))
        return "no temporary folder";
    *top = tmpl;
    for (const char* d : {"/root", "/root/bin", "/root/bin/tvo", "/data", "/data/bin", "/data/bin/tvo"})
        mkdir((*top + d).c_str(), 0755);
    root_dir = *top + "/root";
    data_dir = *top + "/data";
    use_root_copies = 0;
    tvo_set_app_prefix("vr");

    std::vector<ListSource> lists = {
        {"picks", 0, false, {{"one", std::string("\x01\x02", 2) + "1"}, {"two", "2"}}},
        {"colours", 1, false, {{"red", "1"}, {"green", "2"}, {"blue", "3"}}},
        {"words", 2, false, {{"hello", "hello there"}, {"bye", "good bye"}}},
        {"string_preferences", 3, false, {{"lens_file", "36"}, {"title", "7"}}},
    };
    std::string error;
    auto bytes = encode_lists_file(400, lists, &error);
    if (bytes.empty())
        return error;
    write_file(root_dir + "/bin/tvo/vralists.tvo", std::string(bytes.begin(), bytes.end()));
    close_lists_file();
    lists_file = ListsFile{};
    if (open_lists_file(0) != 0)
        return "lists file does not open";
    write_file(root_dir + "/bin/tvo/vrrtmsgs.tvo", message_file());
    if (open_message_file() != 0)
        return "message file does not open";

    DefinitionSet set;
    set.version = "1.00";
    set.code_area_size = 0x8000 + 0x4000;
    set.data_area_size = 0x8000;
    std::uint16_t a_int = add_argument(set, "n", typed(kTypeInt));
    std::uint16_t a_real = add_argument(set, "value", typed(kTypeReal));
    ArgumentDescriptor lim = typed(kTypeInt);
    lim.minimum = constant_reference(set, -5);
    lim.maximum = constant_reference(set, 10);
    std::uint16_t a_lim = add_argument(set, "limited_count", lim);
    ArgumentDescriptor limr = typed(kTypeReal);
    limr.minimum = constant_reference(set, 0.5);
    limr.maximum = constant_reference(set, 2.5);
    std::uint16_t a_limr = add_argument(set, "ratio", limr);
    std::uint16_t a_ch = add_argument(set, "letter", typed(kTypeChar));
    ArgumentDescriptor txt = typed(kTypeChar | kShapeOneDim);
    txt.maximum = constant_reference(set, 8);
    std::uint16_t a_txt = add_argument(set, "short_name", txt);
    ArgumentDescriptor ask2 = typed(kTypeInt);
    ask2.prompt_mode = 2;
    ask2.default_value = constant_reference(set, 4);
    std::uint16_t a_ask2 = add_argument(set, "quiet", ask2);
    ArgumentDescriptor askd = typed(kTypeInt);
    askd.prompt_mode = 6;
    askd.default_value = constant_reference(set, 7);
    std::uint16_t a_askd = add_argument(set, "count__of_rays", askd);
    ArgumentDescriptor pick = typed(kTypeInt);
    pick.list = kRefMessage | 0;
    pick.flags = kArgMustMatchList;
    std::uint16_t a_pick = add_argument(set, "choice", pick);
    std::uint16_t a_second = add_argument(set, "second", typed(kTypeInt));
    std::uint16_t a_third = add_argument(set, "third", typed(kTypeInt));
    std::uint16_t a_text = add_argument(set, "text", typed(kTypeChar | kShapeOneDim));
    ArgumentDescriptor built = typed(kTypeChar | kShapeOneDim);
    built.list = static_cast<std::uint16_t>(kRefConstant | kBuilderHandler);
    built.flags = kArgMayPassOn | kArgMustMatchList;
    built.prompt_mode = 2;
    std::uint16_t a_built = add_argument(set, "mode_word", built);
    ArgumentDescriptor colour = typed(kTypeInt);
    colour.list = kRefMessage | 1;
    colour.flags = kArgMustMatchList;
    std::uint16_t a_colour = add_argument(set, "colour", colour);
    ArgumentDescriptor say = typed(kTypeChar | kShapeOneDim);
    say.list = kRefMessage | 2;
    say.flags = kArgMustMatchList;
    std::uint16_t a_say = add_argument(set, "word", say);

    int cond = add_condition(set, 60, {});
    int cond0 = add_condition(set, 0, {});
    std::vector<std::uint8_t> expr;
    if (!compile_condition_text("(b3 & b5) | b7", &expr, &error))
        return error;
    set.conditions[static_cast<std::size_t>(cond)].expression = expr;
    if (!compile_condition_text("b9", &expr, &error))
        return error;
    set.conditions[static_cast<std::size_t>(cond0)].expression = expr;

    auto cmd = [&](int row, const char* name, int result, std::vector<std::uint16_t> entries, int handler = -2) {
        CommandRecord r;
        r.result = static_cast<std::uint8_t>(result);
        r.handler = static_cast<std::int16_t>(handler == -2 ? row : handler);
        set_command(set, row, name, r, entries);
    };
    cmd(ROW_EMPTY, "_", 0, {});
    cmd(ROW_INT, "cmdint", kTypeInt, {});
    cmd(ROW_REAL, "cmdreal", kTypeReal, {a_real});
    cmd(ROW_NONE, "cmdnone", 0, {a_int});
    cmd(ROW_CHAR, "cmdchar", kTypeChar, {});
    cmd(ROW_MANY, "many", 0, {kOpenArgumentList});
    cmd(ROW_SETV, "setv", 0, {static_cast<std::uint16_t>(a_int | kArgumentByReference)});
    cmd(ROW_LIM, "lim", 0, {a_lim});
    cmd(ROW_LIMR, "limr", 0, {a_limr});
    cmd(ROW_CH, "ch", 0, {a_ch});
    cmd(ROW_TXT, "txt", 0, {a_txt});
    cmd(ROW_ASK2, "ask2", 0, {a_ask2});
    cmd(ROW_ASKD, "askd", 0, {a_askd});
    cmd(ROW_PICK3, "pick3", 0, {a_pick, a_second, a_third});
    cmd(ROW_AVAIL, "avail", 0, {});
    set.commands[ROW_AVAIL].condition = static_cast<std::uint8_t>(cond);
    cmd(ROW_AVAIL0, "avail0", 0, {});
    set.commands[ROW_AVAIL0].condition = static_cast<std::uint8_t>(cond0);
    cmd(ROW_FAIL, "fail", 0, {});
    cmd(ROW_HOOK, "hook", 0, {});
    cmd(ROW_NOHANDLER, "nohandler", 0, {}, -1);
    cmd(ROW_NOTBUILT, "notbuilt", 0, {});
    cmd(ROW_STRP, "strp", 0, {a_text});
    cmd(ROW_PASSON, "passon", 0, {a_built, a_text});
    cmd(ROW_HELP, "helpme", 0, {a_int});
    cmd(ROW_ALT, "alt", 0, {});
    set.commands[ROW_ALT].alternate_handler = kAltHandler;
    cmd(ROW_COLOUR, "colour", 0, {a_colour});
    cmd(ROW_SAY, "say", 0, {a_say});
    cmd(ROW_MANYR, "manyr", kTypeReal, {kOpenArgumentList});
    cmd(ROW_PRECMD, "precmd", 0, {});
    (void)a_second;
    (void)a_third;
    add_global(set, "i", kTypeInt);
    add_global(set, "j", kTypeInt);
    add_global(set, "x", kTypeReal);
    add_global(set, "c", kTypeChar);
    add_global(set, "s", kTypeChar, 32);
    if (install_definitions(set, &error) != 0)
        return error;
    definitions.help_command_row = ROW_HELP;
    return "";
}

}  // namespace

void set_handler(int slot, std::function<int()> h) { slots[slot] = std::move(h); }

void record_call()
{
    Call c;
    c.row = current_command;
    c.count = arg_count;
    for (int k = 0; k < arg_count; ++k) {
        c.cells.push_back(arg_vector[k] ? *arg_vector[k] : ArgumentCell{});
        const ArgumentCell& cell = c.cells.back();
        c.texts.push_back(cell.type == kTypeChar && cell.length > 0 && cell.value.p
                              ? std::string(static_cast<const char*>(cell.value.p))
                              : std::string());
    }
    calls.push_back(c);
}

std::string setup_engine(std::string* top)
{
    std::string error = install_files(top);
    if (!error.empty())
        return error;
    reset_engine();
    return "";
}

void reset_engine()
{
    for (auto& s : slots)
        s = nullptr;
    calls.clear();
    install_handler_table(test_table.data());
    seen.start();
    prompt_hooks.preference_variable = preference;
    menu_mode = 0;
    prompt_pending = 0;
    argument_capture_mode = 0;
    main_state = 0;
    error_hook_command.clear();
    in_error_hook = false;
    debug_mode = false;
    message_subject[0] = 0;
    cache_count = 0;
    command_string_nesting = 0;
    keep_expression_value = false;
    argument_cells_used = 0;
    argument_texts_used = 0;
    command_result.type = 0;
    reset_run_state();
}

void teardown_engine(const std::string& top)
{
    install_handler_table(nullptr);
    seen.stop();
    close_message_file();
    close_lists_file();
    std::system(("rm -rf '" + top + "'").c_str());
}

}  // namespace enginetest
