// List sources (.mpz) of our mpl: the menu-string pool size and each list or menu with its
// number, its name and its (name, value text) entries, in file order.
#pragma once
#include <map>
#include <set>
#include <string>
#include <vector>

#include "framework/command/lists.h"
#include "tools/mpx/mpz_reader.h"

namespace vr::mpz {

struct ListsCompile {
    int pool_size = 0;
    bool pool_given = false;
    std::vector<ListSource> lists;
    std::map<int, std::string> numbers;  // list number -> where it was defined
    std::map<std::string, std::string> names;
    std::vector<Error> errors;
};

void read_lists_source(const std::string& file, const std::string& text, ListsCompile& c);
bool finish_lists(ListsCompile& c);

}  // namespace vr::mpz
