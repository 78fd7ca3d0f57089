#!/usr/bin/env bash
# The options and exit statuses that `quorvin --help` prints are the ones the manual page lists
# (its OPTIONS tags and its EXIT STATUS entries), spelled the same; and every option is told in
# the help document and the README too.
# Usage: check_documented_options.sh <quorvin> <quorvin.1> <qv3x.hlp> <README.md>
set -eu
quorvin=$1 manpage=$2 helpdoc=$3 readme=$4
fail() { echo "FAIL: $*" >&2; exit 1; }

help=$("$quorvin" --help) || fail "quorvin --help failed"

# --help: the first word of each option line ("      --free-now[=MB]  free memory ...").
from_help=$(printf '%s\n' "$help" | sed -n 's/^ \{2,\}\(--[a-z][^ ]*\).*/\1/p' | sort)
# The single digits of the paragraph that starts with "Exit status:".
help_status=$(printf '%s\n' "$help" | sed -n '/^Exit status:/,/^$/p' | grep -o '\b[0-9]\b' | sort -u)

# Roff: the source of one section, from its .SH line to the next one.
section() { awk -v name="$1" '/^\.SH/ {on = ($0 == ".SH " name || $0 == ".SH \"" name "\"")} on' "$manpage"; }
# The tag line after each .TP, as man prints it: the font macros' arguments joined (.BR, .RB,
# .IR alternate fonts without a space between them), font escapes dropped, \- a plain hyphen.
tags() {
    awk '/^\.TP/ {getline; print}' | sed -E \
        -e 's/^\.(B|I|BR|RB|IR|RI|BI|IB) //' -e 's/\\f[BIRP]//g' -e 's/\\-/-/g' -e 's/"//g' |
        awk '{ line = ""; for (i = 1; i <= NF; ++i) line = line $i; print line }'
}
from_man=$(section OPTIONS | tags | sort)
man_status=$(section "EXIT STATUS" | tags | sort -u)

[ -n "$from_help" ] || fail "no options found in quorvin --help"
[ -n "$from_man" ] || fail "no options found in the manual page's OPTIONS"
if [ "$from_help" != "$from_man" ]; then
    diff <(printf '%s\n' "$from_help") <(printf '%s\n' "$from_man") | sed 's/^</  --help only:/; s/^>/  manual page only:/' >&2
    fail "quorvin --help and the manual page list different options"
fi
[ -n "$help_status" ] || fail "quorvin --help names no exit status"
if [ "$help_status" != "$man_status" ]; then
    echo "  --help: $(echo $help_status); manual page: $(echo $man_status)" >&2
    fail "quorvin --help and the manual page name different exit statuses"
fi

# The help document and the README name every option by itself (without its argument).
for option in $(printf '%s\n' "$from_help" | sed -e 's/=.*//' -e 's/\[.*//' | sort -u); do
    grep -q -- "$option" "$helpdoc" || fail "the help document does not tell of $option"
    grep -q -- "$option" "$readme" || fail "the README does not tell of $option"
done
echo "PASS: $(echo $from_help) and exit statuses $(echo $help_status) agree"
