// Definitions sources (.mpz) of our mpx: command rows, argument records, conditions, globals and
// built-in variables, the area sizes and the version, and the command-table rows. Each
// statement maps onto one record of the definitions file or the command table.
#pragma once
#include <map>
#include <set>
#include <string>
#include <vector>

#include "framework/command/command_table.h"
#include "framework/command/definition_set.h"
#include "tools/mpx/mpz_reader.h"

namespace vr::mpz {

struct DefinitionsCompile {
    DefinitionSet set;
    std::vector<CommandTableSource> ctable;
    std::vector<Error> errors;

    // What the statements defined so far, for references and duplicate checks.
    std::set<int> rows;
    std::set<int> argument_numbers;
    std::map<std::string, int> condition_names;
    std::map<std::string, int> global_numbers;
    std::map<std::string, std::string> name_origin;  // a name and where it was first given
    std::set<int> ctable_rows;
    bool version_given = false;
    // Argument references of commands, checked once every source was read.
    struct ArgUse {
        std::string file;
        int line;
        int number;
    };
    std::vector<ArgUse> argument_uses;
    struct CondUse {
        std::string file;
        int line;
        int number;
    };
    std::vector<CondUse> condition_uses;
    // Command names marked "may run from a file", resolved once every source was read.
    std::vector<CondUse> file_safe_uses;
    std::vector<std::string> file_safe_names;
};

// A source whose first statement declares a function holds functions of the command language,
// compiled by the framework's own compiler; every other source holds definitions statements.
bool is_function_source(const std::string& text);
// Reads one source into the compile (several sources go into one compile, in order).
void read_definitions_source(const std::string& file, const std::string& text, DefinitionsCompile& c);
// The checks that need every source; true when the compile has no errors.
bool finish_definitions(DefinitionsCompile& c);

}  // namespace vr::mpz
