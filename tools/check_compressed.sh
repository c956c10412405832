#!/usr/bin/env bash
# Fails unless each FILE.gz holds exactly its SOURCE and was made as Debian policy asks
# (gzip -9n): no file name and no time stamp in its header, the best compression flag set.
#
#     tools/check_compressed.sh SOURCE FILE.gz [SOURCE FILE.gz ...]
set -euo pipefail
status=0
while [ $# -ge 2 ]; do
    source=$1 compressed=$2
    shift 2
    # Header: ID1 ID2 CM FLG MTIME(4) XFL OS; FLG bit 3 is a stored name, XFL 2 is -9.
    read -r flags mtime xfl < <(od -An -tu1 -j3 -N7 "$compressed" |
        awk '{ print $1, $2 + $3 + $4 + $5, $6 }')
    if (( flags & 8 )); then
        echo "$compressed: holds a file name (gzip without -n)"; status=1
    fi
    if [ "$mtime" -ne 0 ]; then
        echo "$compressed: holds a time stamp (gzip without -n)"; status=1
    fi
    if [ "$xfl" -ne 2 ]; then
        echo "$compressed: not compressed with -9"; status=1
    fi
    if ! gzip -dc "$compressed" | cmp -s - "$source"; then
        echo "$compressed: does not hold $source"; status=1
    fi
done
exit $status
