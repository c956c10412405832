#!/usr/bin/env bash
# Runs a test program as the ordinary user "nobody" when the suite runs as root, so that the
# refusals root never meets (a device, a lock file or a folder that this user may not open)
# are tested there too. It gets a home, a temporary and a runtime folder of its own. Exit
# status 77 (skipped) when the suite runs as an ordinary user already, whose own run of the
# program covers them, or when that user cannot reach the program.
# Usage: tools/as_ordinary_user.sh PROGRAM [ARGUMENTS...]
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: $0 PROGRAM [ARGUMENTS...]" >&2; exit 2; }

if [ "$(id -u)" -ne 0 ]; then
    echo "as_ordinary_user: this is an ordinary user's run already"
    exit 77
fi
user=nobody
if ! uid=$(id -u "$user" 2>/dev/null) || ! gid=$(id -g "$user") \
    || ! command -v setpriv >/dev/null 2>&1; then
    echo "as_ordinary_user: no user $user, or no setpriv to become it"
    exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 0700 "$work"
chown "$uid:$gid" "$work"
as_user() {
    setpriv --reuid="$uid" --regid="$gid" --clear-groups -- \
        env HOME="$work" TMPDIR="$work" XDG_RUNTIME_DIR="$work" "$@"
}
if ! as_user test -x "$1"; then
    echo "as_ordinary_user: $user may not reach $1 (a folder on the way is closed to it)"
    exit 77
fi
as_user "$@"
