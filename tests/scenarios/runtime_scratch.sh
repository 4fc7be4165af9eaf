# Sourced by the setups of the run-time command scenarios. Typed lines have no variables of
# their own, so the installation's definitions sources are compiled again together with the
# scenario's sources in scratch/ (globals, functions) into the data folder, whose definitions
# the program then reads. LOCAL_SYMBOLS=1 keeps the functions' local symbol tables.
mkdir -p src root/private/bin/tvo
cp root/public/mpx/*.mpz src/
rm -f src/a_list_*.mpz
cp scratch/*.mpz src/
if [ "${LOCAL_SYMBOLS:-0}" = 1 ]; then
  sed -i 's/^local_symbols 0;/local_symbols 1;/' src/system.mpz
fi
VRROOT="$PWD/root" root/bin/mpx -a vr -m "$PWD/mpx_errs" -s "$PWD/src" -o root/private/bin/tvo > /dev/null
