#!/usr/bin/env bash
# Checks "./run package" around the build: when its build folder still holds the package of
# an earlier version, it names and has lintian check only the one it has just made; and what
# lintian leaves in the temporary folder (a file of its ELF index, each run) is gone when the
# command ends, whether lintian passed the package or not. The script runs from a copy in a
# folder of its own, whose name has a blank, with stand-ins on PATH for dpkg-query (every
# package installed), cmake (makes the build folder only), cpack (makes the package of
# version 1.5) and lintian (notes what it was given, leaves a file in the temporary folder as
# lintian does and fails when told to).
#
#     tools/check_run_package.sh RUN
set -euo pipefail
run=$(realpath "${1:?run}")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
top="$work/a tree"
mkdir -p "$top/build-package" "$work/bin" "$work/tmp"
cp "$run" "$top/run"

cat >"$work/bin/dpkg-query" <<'EOF'
#!/usr/bin/env bash
printf 'install ok installed'
EOF
cat >"$work/bin/cmake" <<'EOF'
#!/usr/bin/env bash
while [ $# -gt 0 ]; do
    if [ "$1" = -B ]; then mkdir -p "$2"; fi
    shift
done
EOF
cat >"$work/bin/cpack" <<'EOF'
#!/usr/bin/env bash
touch quorlin_1.5_amd64.deb
EOF
cat >"$work/bin/lintian" <<EOF
#!/usr/bin/env bash
printf '%s\n' "\$@" >"$work/lintian-arguments"
mktemp "\${TMPDIR:-/tmp}/mldbm-elf-XXXXXXXX" >/dev/null
[ -z "\${LINTIAN_FAILS:-}" ]
EOF
chmod +x "$work/bin/"*

status=0

# What the command, described by $1, left in the temporary folder fails the check.
tmp_left_empty() {
    if [ -n "$(ls -A "$work/tmp")" ]; then
        echo "$1 left in the temporary folder:"
        ls -A "$work/tmp"
        status=1
    fi
}

# Passed by lintian, with an older package beside.
touch "$top/build-package/quorlin_1.4_amd64.deb"
if ! listed=$(cd "$work" && PATH="$work/bin:$PATH" TMPDIR="$work/tmp" "$top/run" package); then
    echo "./run package failed"
    exit 1
fi
if [ "$listed" != "build-package/quorlin_1.5_amd64.deb" ]; then
    printf './run package named, where only build-package/quorlin_1.5_amd64.deb is meant:\n%s\n' \
        "$listed"
    status=1
fi
checked=$(grep -c '\.deb$' "$work/lintian-arguments" || true)
if [ "$checked" -ne 1 ] || ! grep -qx 'build-package/quorlin_1.5_amd64.deb' "$work/lintian-arguments"; then
    echo "lintian was given:"
    cat "$work/lintian-arguments"
    status=1
fi
tmp_left_empty "./run package"

# Failed by lintian: the command fails, and leaves nothing either.
if (cd "$work" && PATH="$work/bin:$PATH" TMPDIR="$work/tmp" LINTIAN_FAILS=1 "$top/run" package \
    >/dev/null); then
    echo "./run package succeeded where lintian failed"
    status=1
fi
tmp_left_empty "./run package, failed by lintian,"
exit $status
