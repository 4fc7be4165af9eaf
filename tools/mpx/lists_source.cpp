/*
 * Turns list sources into ListsCompile records by recursive descent over the tokens of a Reader.
 * Each source is read by its own call, and all calls share one ListsCompile, so the pool size, the
 * list numbers and the list names are checked across sources. A statement that fails is dropped
 * and reading goes on after it, so one run can report several errors. finish_lists comes last,
 * once every source has been read.
 */
#include "tools/mpx/lists_source.h"

namespace vr::mpz {

namespace {

// pool N;
bool pool_statement(Reader& r, ListsCompile& c)
{
    // Giving the size again is accepted when the number is the same, so several sources may each
    // state it.
    long n;
    if (!r.expect_int(0, 0xffff, &n, "menu-string pool size")) return false;
    if (c.pool_given && n != c.pool_size) {
        r.error("a second, different pool size");
        return false;
    }
    c.pool_size = static_cast<int>(n);
    c.pool_given = true;
    return r.expect_punct(';');
}

// list N NAME { "name" = "value"; ... }   (menu N NAME { ... } for menus and button bars)
bool list_statement(Reader& r, ListsCompile& c, bool menu)
{
    long n;
    // Taken before the number is consumed, so later errors about the whole list point at its start
    // rather than its end.
    int line = r.peek().line;
    if (!r.expect_int(0, 0x1fff, &n, "list number")) return false;
    ListSource l;
    l.number = static_cast<int>(n);
    l.menu = menu;
    if (!r.expect_name(&l.name)) return false;
    std::string where = r.file() + ":" + std::to_string(line);
    if (!valid_name(l.name)) {
        r.error_at(line, "\"" + l.name + "\" is no valid list name");
        return false;
    }
    // Number and name are registered before the body is read, so a later duplicate is reported
    // even if this body turns out bad.
    if (auto [it, added] = c.numbers.emplace(l.number, where); !added) {
        r.error_at(line, "list number " + std::to_string(n) + " was defined before, at " + it->second);
        return false;
    }
    if (auto [it, added] = c.names.emplace(l.name, where); !added) {
        r.error_at(line, "list \"" + l.name + "\" was defined before, at " + it->second);
        return false;
    }
    if (!r.expect_punct('{')) return false;
    while (!r.accept_punct('}')) {
        if (r.at_end()) {
            r.error_at(line, "list \"" + l.name + "\" is not closed");
            return false;
        }
        std::string name, value;
        if (!r.expect_text(&name)) return false;
        // The value is optional: "Open"; gives the entry ("Open", "").
        if (r.accept_punct('=') && !r.expect_text(&value)) return false;
        if (!r.expect_punct(';')) return false;
        l.entries.emplace_back(std::move(name), std::move(value));
    }
    if (l.entries.empty()) {
        r.error_at(line, "list \"" + l.name + "\" has no entries");
        return false;
    }
    if (l.entries.size() > kMaxListEntries) {
        r.error_at(line, "list \"" + l.name + "\" has more than 1500 entries");
        return false;
    }
    c.lists.push_back(std::move(l));
    return true;
}

}  // namespace

void read_lists_source(const std::string& file, const std::string& text, ListsCompile& c)
{
    Reader r(file, text);
    // Errors from splitting the text into tokens are already in the reader here and count towards
    // the 50.
    while (!r.at_end() && r.errors().size() < 50) {
        std::string word;
        bool good = r.expect_name(&word);
        if (good) {
            if (word == "pool") good = pool_statement(r, c);
            else if (word == "list") good = list_statement(r, c, false);
            else if (word == "menu") good = list_statement(r, c, true);
            else {
                r.error("unknown statement \"" + word + "\" (pool, list, menu)");
                good = false;
            }
        }
        if (!good) r.recover();
    }
    c.errors.insert(c.errors.end(), r.errors().begin(), r.errors().end());
}

bool finish_lists(ListsCompile& c)
{
    if (c.lists.empty()) c.errors.push_back({"", 0, "no list is defined"});
    return c.errors.empty();
}

}  // namespace vr::mpz
