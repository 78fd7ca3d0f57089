#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, when any is missing.
# Uses sudo when not run as root.
set -euo pipefail

# Building and running.
RUNTIME_PKGS=(g++ cmake ninja-build pkg-config qt6-base-dev libxcb1-dev fonts-liberation)
# The tests: GoogleTest, a private X server with a window manager and the tools that drive it;
# the desktop's two autostart launchers (GLib's gio, systemd's autostart generator); AppStream's
# validator; a private session bus with gdbus (in libglib2.0-bin) to call the program on it and a
# notification server written in Python, and dbus-launch to prove the program never starts a bus
# of its own; GNU time for the peak memory of a command; the
# accessibility bus and its Python client, to read the window as a screen reader; a small virtual
# machine for the kernel reclaim on real kernels: qemu, a static busybox, ext4 tools; qt6ct, a
# desktop palette of its own (a dark one) for the pictures of the history window.
TEST_PKGS=(libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth openbox x11-utils xdotool wmctrl
           desktop-file-utils imagemagick lintian dpkg-dev trayer libglib2.0-bin systemd appstream
           dbus-daemon dbus-x11 python3-dbus python3-gi time at-spi2-core python3-pyatspi qemu-system-x86
           busybox-static e2fsprogs cpio xz-utils qt6ct)

want=("${RUNTIME_PKGS[@]}")
if [ "${1:-}" = "--tests" ]; then
    want+=("${TEST_PKGS[@]}")
    if [ -n "${QUORVIN_EXTRA_PKGS:-}" ]; then
        read -r -a extra <<<"$QUORVIN_EXTRA_PKGS"
        want+=("${extra[@]}")
    fi
fi

missing=()
for p in "${want[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
