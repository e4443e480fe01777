#!/usr/bin/env bash
# cmake --install into a scratch DESTDIR puts each program named and its manual page in place,
# and each manual page renders without a warning.
#   check_install.sh BUILD_DIR SCRATCH_DIR PROGRAM...
set -euo pipefail
build=$1
scratch=$2
shift 2
rm -rf "$scratch"
DESTDIR="$scratch" cmake --install "$build" --prefix /usr >/dev/null
for program in "$@"; do
    test -x "$scratch/usr/bin/$program" || { echo "$program not installed"; exit 1; }
    page="$scratch/usr/share/man/man1/$program.1"
    test -f "$page" || { echo "no manual page for $program installed"; exit 1; }
    if command -v man >/dev/null; then
        warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
        if [[ -n $warnings ]]; then
            echo "the manual page of $program has warnings:"
            echo "$warnings"
            exit 1
        fi
    fi
done
echo "installed: $(cd "$scratch" && find . -type f | sort | tr '\n' ' ')"
