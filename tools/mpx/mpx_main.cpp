/*
 * Hands the command line to run_mpx and returns its result.
 */
#include "tools/mpx/compilers.h"

int main(int argc, char** argv) { return vr::mpz::run_mpx(argc, argv); }
