# Sourced by the setups of the run-time command scenarios. Typed lines have no variables of
# their own, so the installation's definitions sources are compiled again together with the
# scenario's sources in scratch/ (globals, functions) into the data folder, whose definitions
# the program then reads. LOCAL_SYMBOLS=1 keeps the functions' local symbol tables.
# The sources come from the source tree, as the build compiles them (the installed copies can
# hold sources a build folder no longer has).
data="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../data/mpx" && pwd)"
mkdir -p src root/private/bin/tvo
cp "$data"/definitions/*.mpz "$data"/ctable/*.mpz src/
# The scenarios declare their own globals, some under the command line's names with other types.
rm -f src/command_line_globals.mpz
cp scratch/*.mpz src/
if [ "${LOCAL_SYMBOLS:-0}" = 1 ]; then
  sed -i 's/^local_symbols 0;/local_symbols 1;/' src/system.mpz
fi
VRROOT="$PWD/root" root/bin/mpx -a vr -m "$PWD/mpx_errs" -s "$PWD/src" -o root/private/bin/tvo > /dev/null
