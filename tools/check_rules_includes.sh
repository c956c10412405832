#!/usr/bin/env bash
# Fails when a source of the rules library includes a Qt Gui or Widgets header, in any form:
# <QtWidgets/QWidget>, <QtGui/qcolor.h>, <QtWidgets>, or a bare name such as <QWidget> or
# <qpainter.h> that only those modules provide. Linking alone does not catch the prefixed
# forms, since Qt Core's include path reaches them.
#
#     tools/check_rules_includes.sh QT_INCLUDE_DIR FILE_OR_FOLDER...
set -euo pipefail

qt=${1:?usage: check_rules_includes.sh QT_INCLUDE_DIR FILE_OR_FOLDER...}
shift
[ -d "$qt/QtCore" ] || { echo "check_rules_includes: no QtCore headers under $qt" >&2; exit 2; }

forbidden_module() {
    case "$1" in
        QtGui | QtWidgets | QtGui/* | QtWidgets/*) return 0 ;;
    esac
    return 1
}

status=0
while IFS= read -r -d '' file; do
    # The header named by every include directive, with its line number.
    while IFS=: read -r line header; do
        header=${header#./}
        name=${header##*/}
        if ! forbidden_module "$header"; then
            [ "$header" = "$name" ] && [ ! -e "$qt/QtCore/$name" ] \
                && { [ -e "$qt/QtGui/$name" ] || [ -e "$qt/QtWidgets/$name" ]; } || continue
        fi
        echo "$file:$line: includes <$header>, a Qt Gui or Widgets header"
        status=1
    done < <(awk 'match($0, /^[ \t]*#[ \t]*include[ \t]*[<"][^>"]+[>"]/) {
                  h = substr($0, RSTART, RLENGTH); sub(/^[^<"]*[<"]/, "", h); sub(/[>"]$/, "", h)
                  print FNR ":" h }' "$file")
done < <(find "$@" -type f \( -name '*.h' -o -name '*.cpp' \) -print0)
exit $status
