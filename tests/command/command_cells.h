// Argument cells as the built-in command engine hands them to a command body: scalars by value,
// texts and arrays by reference to storage the test owns.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "framework/command/command_model.h"

namespace cells {

inline vr::ArgumentCell int_cell(int v)
{
    vr::ArgumentCell c;
    c.type = 1;
    c.value.i = v;
    return c;
}
inline vr::ArgumentCell real_cell(double v)
{
    vr::ArgumentCell c;
    c.type = 2;
    c.value.r = v;
    return c;
}
inline vr::ArgumentCell char_cell(char v)
{
    vr::ArgumentCell c;
    c.type = 3;
    c.value.c = v;
    return c;
}
// A text variable of a given room over buf (buf is resized to the room).
inline vr::ArgumentCell text_cell(std::vector<char>& buf, const std::string& text, int room = 0)
{
    if (room == 0) room = static_cast<int>(text.size()) + 1;
    buf.assign(static_cast<std::size_t>(room), 0);
    std::memcpy(buf.data(), text.c_str(), std::min(text.size() + 1, buf.size()));
    vr::ArgumentCell c;
    c.type = 3;
    c.value.p = buf.data();
    c.length = static_cast<std::int16_t>(room);
    return c;
}
template <class T>
vr::ArgumentCell array_cell(std::vector<T>& data, int rows, int cols = 0)
{
    vr::ArgumentCell c;
    c.type = sizeof(T) == 8 ? 2 : sizeof(T) == 4 ? 1 : 3;
    c.value.p = data.data();
    c.length = static_cast<std::int16_t>(rows);
    c.second_dimension = static_cast<std::int16_t>(cols);
    return c;
}
inline vr::ArgumentCell defaulted(vr::ArgumentCell c)
{
    c.mark = 1;
    return c;
}

// The pointer vector over a list of cells, as arg_vector is.
struct Args {
    std::vector<vr::ArgumentCell> cell;
    std::vector<vr::ArgumentCell*> ptr;
    Args(std::initializer_list<vr::ArgumentCell> list) : cell(list)
    {
        for (auto& c : cell) ptr.push_back(&c);
    }
    vr::ArgumentCell* const* v() const { return ptr.data(); }
    int n() const { return static_cast<int>(ptr.size()); }
};

}  // namespace cells
