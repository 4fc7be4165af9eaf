// Entry of the string-table compiler.
#include "tools/mps/compiler.h"

int main(int argc, char** argv) { return vr::compiler_main(argc, argv); }
