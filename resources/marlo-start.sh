#!/bin/sh
# Starter of an installed marlo (installed as <prefix>/bin/marlo). On a user's first start it
# makes the sample photo folder and names it in the user's settings (the sample maker does
# nothing when the folder exists); then it runs the program. A failure to make the samples
# does not keep marlo from starting.
here=$(dirname "$(readlink -f "$0")")
prefix=$(dirname "$here")
# The library folder is <prefix>/lib, lib64 or, on a multiarch system, lib/<triplet>.
for candidate in "$prefix"/lib/marlo "$prefix"/lib64/marlo "$prefix"/lib/*-linux-gnu/marlo; do
  if [ -x "$candidate/marlo" ]; then program_dir=$candidate; break; fi
done
if [ -z "${program_dir:-}" ]; then
  echo "marlo: the program was not found below $prefix" >&2
  exit 1
fi
# Printing the version or the help leaves the user's folders alone.
case "${1:-}" in
  --version | -v | --help | -h) exec "$program_dir/marlo" "$@" ;;
esac
"$program_dir/make_samples" install "$prefix/share/marlo" >/dev/null 2>&1 ||
  echo "marlo: could not make the sample photos; starting without them." >&2
exec "$program_dir/marlo" "$@"
