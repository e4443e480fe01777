#!/usr/bin/env bash
# cmake --install into a scratch DESTDIR puts pixgrub-scan and its manual page in place, and
# the manual page renders without a warning.
#   check_install.sh BUILD_DIR SCRATCH_DIR
set -euo pipefail
build=$1
scratch=$2
rm -rf "$scratch"
DESTDIR="$scratch" cmake --install "$build" --prefix /usr >/dev/null
test -x "$scratch/usr/bin/pixgrub-scan" || { echo "pixgrub-scan not installed"; exit 1; }
page="$scratch/usr/share/man/man1/pixgrub-scan.1"
test -f "$page" || { echo "pixgrub-scan.1 not installed"; exit 1; }
if command -v man >/dev/null; then
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    if [[ -n $warnings ]]; then
        echo "pixgrub-scan.1 has warnings:"
        echo "$warnings"
        exit 1
    fi
fi
echo "installed: pixgrub-scan and pixgrub-scan.1"
