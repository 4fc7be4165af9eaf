// Our stand-ins for the outside compilers, callable from their mains and from tests.
#pragma once

namespace vr::mpz {

// Definitions and command table from the definitions sources; exit code 0, 2 or 8.
int run_mpx(int argc, char** argv);
// The lists file from the list and menu sources; exit code 0, 2 or 8.
int run_mpl(int argc, char** argv);

}  // namespace vr::mpz
