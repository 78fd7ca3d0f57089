#!/usr/bin/env bash
# Keeping the session lean on real kernels: Debian's 6.1 and 6.12 booted in qemu (with PSI, which
# Debian's kernels keep off unless booted with psi=1), a scripted desktop session (cold page cache
# read once, a working set mapped and read every second, an idle program) and the loop in it for
# 90 s, three times on each boot: `quorvin --lean` ended by SIGTERM; the user unit started by the
# user's own service manager (this machine's systemd run as `systemd --user`, with journald beside
# it for the unit's output) and stopped by it; the window, on Qt's offscreen platform with no bus,
# started with "Keep the session lean" stored and ended by SIGTERM.
# Usage: lean.sh GUEST-PROGRAM RUN-AS-HELPER QUORVIN
# Exit 77 (a listed skip) where no machine can be booted here.
set -uo pipefail
# shellcheck source=lib_vm.sh
. "$(dirname "$0")/lib_vm.sh"
guest=$1
runas=$2
quorvin=$3
vm_test_setup
for tool in /lib/systemd/systemd /lib/systemd/systemd-journald /usr/bin/systemctl /usr/bin/journalctl; do
    [ -x $tool ] || { echo "SKIP: $tool is not installed (scripts/deps.sh --tests installs systemd)"; exit $VM_SKIP; }
done
# Where Qt looks for its plugins unless told: beside its own library, as installed.
qtlibs=$(dirname "$(readlink -f "$(ldd "$quorvin" | grep -o '/[^ ]*libQt6Core.so[^ ]*')")")
offscreen=$qtlibs/qt6/plugins/platforms/libqoffscreen.so
[ -e "$offscreen" ] || { echo "FAIL: no offscreen platform plugin at $offscreen"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# What a logged-in user's machine holds for the user's service manager: the user's entry, a
# machine id (journald needs one), the program where the unit's ExecStart finds it, and the unit
# beside the few of the manager's own units that its default target pulls in.
root=$work/root
mkdir -p "$root"/{etc,usr/bin,usr/lib/systemd/user,home/user,run}
printf 'root:x:0:0:root:/root:/bin/sh\nuser:x:1000:1000:user:/home/user:/bin/sh\n' >"$root/etc/passwd"
printf 'root:x:0:\nuser:x:1000:\n' >"$root/etc/group"
echo 6f7a2e1c9d8b4a3f5e6d7c8b9a0f1e2d >"$root/etc/machine-id"
ln -s /vm/quorvin "$root/usr/bin/quorvin"
cp "$VM_DIR/../../data/velto-quorvin-lean.service" "$root/usr/lib/systemd/user/"
for u in default.target basic.target paths.target sockets.target timers.target shutdown.target \
    exit.target systemd-exit.service app.slice background.slice session.slice; do
    cp "/usr/lib/systemd/user/$u" "$root/usr/lib/systemd/user/"
done
# The session: 136 MiB of the file read once (cold), the next 64 MiB mapped and read every second
# (the working set, 16384 pages), 16 MiB of an idle program's own memory.
cat >"$work/run.sh" <<'RUN'
stat_of() { awk -v k="$1" '$1 == k {print $2}' $MANAGER/memory.stat; }
some_total() { sed -n 's/^some .*total=\([0-9]*\).*/\1/p' $MANAGER/memory.pressure; }
uptime_us() { awk '{printf "%.0f\n", $1 * 1000000}' /proc/uptime; }
check() { if [ "$2" -eq 1 ]; then echo "VMTEST case $1 passed"; else echo "VMTEST case $1 failed"; fi; }
# session NAME: the scripted session afresh (the cold cache read once more), then its figures.
session() {
    drop_caches
    as_user $MANAGER/app.slice /bin/dd if=/mnt/fill.bin of=/dev/null bs=1M count=136 2>/dev/null
    as_user $MANAGER/app.slice /vm/vm_lean idle 16 100 &
    # Its file after each pass says that the first one is done: the working set is in memory.
    rm -f /tmp/ws-passes-$1
    as_user $MANAGER/app.slice /vm/vm_lean workset /mnt/fill.bin 136 64 100 /tmp/ws-passes-$1 \
        >/tmp/workset-$1.out &
    workset=$!
    for _ in $(seq 1200); do
        [ -e /tmp/ws-passes-$1 ] && break
        sleep 0.1
    done
    file0=$(stat_of file)
    some0=$(some_total)
    t0=$(uptime_us)
    echo "VMTEST $1: session $(($(cat $MANAGER/memory.current) >> 20)) MiB, file $((file0 >> 20)) MiB, pressure: $(head -1 $MANAGER/memory.pressure)"
}
# session_checks NAME: after the loop has ended, the figures against their limits: at least 80 %
# of the cold 136 MiB given back, at most 2 % of the working set's pages a minute in major
# faults, the session's "some" stall at most 1 % of the time.
session_checks() {
    t1=$(uptime_us)
    file1=$(stat_of file)
    some1=$(some_total)
    wait $workset
    cat /tmp/workset-$1.out
    echo "VMTEST $1: file $((file0 >> 20)) -> $((file1 >> 20)) MiB, session $(($(cat $MANAGER/memory.current) >> 20)) MiB, stall $((some1 - some0)) us in $((t1 - t0)) us"
    majfaults=$(sed -n 's/^VMTEST workset majfaults=\([0-9]*\).*/\1/p' /tmp/workset-$1.out)
    seconds=$(sed -n 's/^VMTEST workset .*seconds=\([0-9]*\).*/\1/p' /tmp/workset-$1.out)
    check $1-cold $(( (file0 - file1) >= (136 << 20) * 8 / 10 ))
    check $1-workset $(( ${majfaults:-999999} * 60 * 100 <= 16384 * 2 * ${seconds:-1} ))
    check $1-stall $(( (some1 - some0) * 100 <= (t1 - t0) ))
}

# run_for_90s NAME PROGRAM ARGS...: the program, as the user in the session, for 90 s, then
# SIGTERM; prints its output, and leaves its peak RSS in hwm and its exit status in rc.
run_for_90s() {
    name=$1
    shift
    # Not through as_user: a function in the background is a shell of its own, and $! would be it.
    /vm/vm_run_as 1000 $MANAGER/app.slice "$@" >/tmp/$name.out 2>&1 &
    pid=$!
    sleep 90
    hwm=$(awk '/^VmHWM/ {print $2}' /proc/$pid/status)
    kill -TERM $pid
    wait $pid
    rc=$?
    sed "s/^/VMTEST $name output: /" /tmp/$name.out
    echo "VMTEST $name: peak RSS ${hwm:-?} KiB, exit $rc"
}

# `quorvin --lean` from a terminal of the session.
session lean
run_for_90s lean /vm/quorvin --lean
session_checks lean
check lean-rss $(( ${hwm:-999999} < 100 * 1024 ))
check lean-sigterm $(( rc == 0 ))
case "$(cat /tmp/lean.out)" in *"lean: gave back "*) check lean-report 1 ;; *) check lean-report 0 ;; esac

# The user's service manager, as the system's manager starts it at login: in the user's own
# delegated cgroup (its init.scope), with the runtime folder made for it; journald takes the
# output of its units.
mkdir -p /run/user/1000 /run/systemd/system /run/systemd/journal /run/log/journal
chown 1000:1000 /run/user/1000 /home/user
chmod 700 /run/user/1000
/lib/systemd/systemd-journald >/tmp/journald.out 2>&1 &
export HOME=/home/user XDG_RUNTIME_DIR=/run/user/1000 SYSTEMD_COLORS=0 SYSTEMD_PAGER=
as_user $MANAGER/init.scope /lib/systemd/systemd --user >/tmp/manager.out 2>&1 &
# Its socket is there once it has started, which a busy host can hold up for a good while.
for _ in $(seq 600); do
    [ -S /run/user/1000/systemd/private ] && break
    sleep 0.2
done
user_ctl() { as_user $MANAGER/app.slice /usr/bin/systemctl --user "$@" </dev/null 2>&1; }
session unit
user_ctl enable --now velto-quorvin-lean | sed 's/^/VMTEST unit enable: /'
sleep 90
user_ctl stop velto-quorvin-lean
stopped=$?
state=$(user_ctl show -p ActiveState,Result,ExecMainStatus velto-quorvin-lean | tr '\n' ' ')
/usr/bin/journalctl --no-pager -o cat _SYSTEMD_USER_UNIT=velto-quorvin-lean.service >/tmp/unit.out 2>&1
sed 's/^/VMTEST unit journal: /' /tmp/unit.out
echo "VMTEST unit: stop exit $stopped, $state"
session_checks unit
check unit-enabled $([ -L /home/user/.config/systemd/user/default.target.wants/velto-quorvin-lean.service ] && echo 1 || echo 0)
stop_ok=$(( stopped == 0 ))
for want in ActiveState=inactive Result=success ExecMainStatus=0; do
    case " $state" in *" $want "*) ;; *) stop_ok=0 ;; esac
done
check unit-stop $stop_ok
# A line after a minute and the last one when stopped.
check unit-journal $(( $(grep -c '^lean: gave back ' /tmp/unit.out) >= 2 ))
user_ctl disable velto-quorvin-lean >/dev/null

# The window with "Keep the session lean" stored (and the reclaim log, to see its minutes), on
# the offscreen platform and with no bus.
mkdir -p /home/user/.config/velto-quorvin
printf '[Extras]\nKeep the session lean=1\nKeep a reclaim log=1\n' >/home/user/.config/velto-quorvin/quorvin.ini
chown -R 1000:1000 /home/user
session window
run_for_90s window /bin/env QT_QPA_PLATFORM=offscreen /vm/quorvin
as_user $MANAGER/app.slice /vm/quorvin --history >/tmp/history.out 2>&1
sed 's/^/VMTEST window history: /' /tmp/history.out
session_checks window
check window-sigterm $(( rc == 0 ))
# The window's loop logs each minute that gave something back as one reclaim (and the rest of the
# last minute, when it gave something back, as the window ends).
spans=$(sed -n 's/.* lean: gave back .* in \([0-9]*\) s;.*/\1/p' /tmp/history.out)
check window-log $(echo "$spans" | awk 'NF {n++; s[n] = $1}
    END {ok = n >= 1; for (i = 1; i < n; i++) if (s[i] < 60) ok = 0; print ok}')
RUN
# One boot per kernel, with PSI (Debian's kernels keep it off unless booted with psi=1).
cases="lean-cold lean-workset lean-stall lean-rss lean-sigterm lean-report
    unit-cold unit-workset unit-stall unit-enabled unit-stop unit-journal
    window-cold window-workset window-stall window-sigterm window-log"
vm_add_boot linux-image-amd64 psi=1 "" $cases
vm_add_boot linux-image-6.12-amd64 psi=1 "" $cases
VM_TIMEOUT=700 vm_run_boots "$work" "$work/run.sh" "$guest" "$runas" "$quorvin" "+$root" \
    @/lib/systemd/systemd @/lib/systemd/systemd-journald @/usr/bin/systemctl \
    @/usr/bin/journalctl "@$offscreen" || exit $?
vm_verdicts || exit 1
echo "PASS: keeping the session lean from --lean, the user unit and the window on both kernels"
