// Entry of the string-table compiler.
#include <cstdio>

int main(int, char**)
{
    std::fputs("mps: not built yet\n", stderr);
    return 1;
}
