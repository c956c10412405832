#!/usr/bin/env bash
# Runs a command under a locale that writes numbers with a decimal comma: one of the system's,
# or else German made for the run with localedef from the locale sources of Debian's locales
# package. Exit status 77 (skipped) when there is neither.
# Usage: tools/in_comma_locale.sh COMMAND [ARGUMENTS...]
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: $0 COMMAND [ARGUMENTS...]" >&2; exit 2; }

for name in de_DE.UTF-8 fr_FR.UTF-8 ru_RU.UTF-8; do
    if [ "$(LC_ALL=$name locale decimal_point 2>/dev/null)" = "," ]; then
        LC_ALL=$name exec "$@"
    fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if command -v localedef >/dev/null 2>&1 \
    && localedef -i de_DE -f UTF-8 "$work/de_DE.UTF-8" >/dev/null 2>&1 \
    && [ "$(LOCPATH=$work LC_ALL=de_DE.UTF-8 locale decimal_point 2>/dev/null)" = "," ]; then
    export LOCPATH=$work
    LC_ALL=de_DE.UTF-8 "$@"
    exit
fi
echo "in_comma_locale: this system has no locale with a decimal comma, and none can be made" \
    "(Debian's locales package has the sources)" >&2
exit 77
