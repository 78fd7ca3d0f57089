#!/usr/bin/env bash
# The program takes only its own options. Qt's options (-reverse would mirror the window,
# -qwindowtitle rename it, -platform move it elsewhere) and anything else unknown end it at once
# with a usage message on stderr and exit code 2, before any window opens. --help and --version
# print to stdout and exit 0; where stdout cannot take them (a full disk, a pipe whose reader has
# gone), they fail with exit code 1 and say so, and so do --history and --free-now.
QUORVIN=$1
. "$(dirname "$0")/lib_x.sh"
start_x
fresh_config

out=$TMP_HOME/out
err=$TMP_HOME/err
# Runs the program with the given arguments; sets rc. A program that opens its window instead
# of ending is stopped after 10 s (rc 124).
run() {
    timeout 10 "$QUORVIN" "$@" >"$out" 2>"$err"
    rc=$?
}

refused=(-reverse "-qwindowtitle Mirror" "-platform offscreen" --reverse -style=fusion
         --nograb -h -v --helpme --free-now-please stray "--help --version")
for args in "${refused[@]}"; do
    read -r -a argv <<<"$args"
    run "${argv[@]}"
    [ "$rc" -eq 2 ] || fail "'$args': exit code $rc, not 2"
    grep -q '^Usage: quorvin' "$err" || fail "'$args': no usage message on stderr: $(cat "$err")"
    grep -q "^quorvin: " "$err" || fail "'$args': the message does not say what was wrong"
    [ ! -s "$out" ] || fail "'$args': wrote to stdout: $(cat "$out")"
done
# Nothing was left behind by any of them.
xdotool search --name 'Velto Quorvin' >/dev/null 2>&1 && fail "a window opened for a refused command line"

run --help
[ "$rc" -eq 0 ] || fail "--help: exit code $rc"
grep -q '^Usage: quorvin' "$out" || fail "--help: no usage on stdout"
grep -q -- '--version' "$out" || fail "--help does not list --version"
[ ! -s "$err" ] || fail "--help wrote to stderr: $(cat "$err")"

run --version
[ "$rc" -eq 0 ] || fail "--version: exit code $rc"
grep -Eq '^quorvin \(velto-quorvin\) [0-9]+\.[0-9]+' "$out" || fail "--version: $(cat "$out")"
[ ! -s "$err" ] || fail "--version wrote to stderr: $(cat "$err")"

for option in --help --version; do
    timeout 10 "$QUORVIN" "$option" >/dev/full 2>"$err"
    rc=$?
    [ "$rc" -eq 1 ] || fail "$option >/dev/full: exit code $rc, not 1"
    [ "$(cat "$err")" = "quorvin: write error: No space left on device" ] ||
        fail "$option >/dev/full said: $(cat "$err")"
done

# Into a pipe whose reader has gone, each mode fails as a write error (exit code 1, the reason on
# stderr), never dies of SIGPIPE. The reader is closed before the program starts, so every write
# meets it gone.
export XDG_STATE_HOME=$TMP_HOME/state
mkdir -p "$XDG_STATE_HOME/velto-quorvin"
cp "$QUORVIN_SOURCE_DIR/tests/data/history/reclaims.jsonl" "$XDG_STATE_HOME/velto-quorvin/"
into_closed_pipe() {
    /usr/bin/python3 -c '
import os, subprocess, sys
r, w = os.pipe()
os.close(r)
p = subprocess.run(sys.argv[1:], stdout=w, stderr=open(os.environ["ERR"], "w"), timeout=60)
print(p.returncode)' "$QUORVIN" "$@"
}
for args in --help --version --history "--history --json" "--free-now=1 --method=ballast"; do
    read -r -a argv <<<"$args"
    rc=$(ERR=$err into_closed_pipe "${argv[@]}")
    [ "$rc" = 1 ] || fail "'$args' into a closed pipe: exit code $rc, not 1 (-13 is death by SIGPIPE)"
    grep -q '^quorvin: write error: Broken pipe$' "$err" || fail "'$args' into a closed pipe said: $(cat "$err")"
done

echo "PASS: Qt's and unknown options are refused with exit code 2; --help and --version print and exit 0, 1 when stdout is full or the pipe closed"
