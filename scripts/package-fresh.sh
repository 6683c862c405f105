#!/usr/bin/env bash
# The package on a fresh Debian 12: builds the .deb, makes a minimal bookworm
# system in a folder with mmdebstrap (from this machine's apt sources), installs
# the package there with apt-get as a shop would, then does the README's queue
# step in it: a cupsd on a free loopback port, a queue on the installed
# tills80.ppd to the installed tillprint-virtual, the sample receipt printed;
# then purges the package and checks that none of its files is left.
# Takes about 6 minutes, most of it downloading; not part of the test suite
# (tests/package/package.sh does the same on this machine). Needs root.
# Usage: scripts/package-fresh.sh [KEEP]   (KEEP: leave the system folder for a look)
set -euo pipefail
cd "$(dirname "$0")/.."
PATH=$PATH:/usr/sbin:/sbin
[ "$(id -u)" = 0 ] || { echo "needs root (chroot, mounts)" >&2; exit 1; }
scripts/deps.sh mmdebstrap
scripts/build.sh
rm -f build/tillprint_*.deb
(cd build && cpack -G DEB >/dev/null)
deb=$(ls build/tillprint_*.deb)
free_port() { build/tests/cups/loopback_capture free-port; }

root=$(mktemp -d "${TMPDIR:-/tmp}/tillprint-fresh.XXXXXX")
mounted=()
finish() {
  local status=$? pid
  for pid in "$root/tmp/virtual.pid" "$root/tmp/cupsd.pid"; do
    [ -s "$pid" ] && kill "$(cat "$pid")" 2>/dev/null || true
  done
  sleep 1
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount "${mounted[i]}" || true; done
  if [ -z "$KEEP" ]; then rm -rf "$root"; else echo "system kept in $root"; fi
  exit "$status"
}
KEEP=${1:-}
trap finish EXIT

sources=/etc/apt/sources.list.d/debian.sources
[ -f "$sources" ] || sources=/etc/apt/sources.list
echo "== a minimal bookworm in $root"
mmdebstrap --variant=apt --mode=root bookworm "$root" "$sources" >"$root.log" 2>&1 || { cat "$root.log"; exit 1; }
rm -f "$root.log"
# Services are not started inside: only what this script starts runs.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 755 "$root/usr/sbin/policy-rc.d"
mount -t proc proc "$root/proc" && mounted+=("$root/proc")
mount --bind /dev "$root/dev" && mounted+=("$root/dev")
mount --bind /dev/pts "$root/dev/pts" && mounted+=("$root/dev/pts")

echo "== apt-get install ./$(basename "$deb")"
cp "$deb" "$root/tmp/"
chroot "$root" sh -c "apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -q /tmp/$(basename "$deb")" \
  >"$root/tmp/install.log" 2>&1 || { cat "$root/tmp/install.log"; exit 1; }
grep -E 'newly installed' "$root/tmp/install.log" || true

echo "== the README's queue step"
cups_port=$(free_port)
printer_port=$(free_port)
sed -i "s/^Listen localhost:631\$/Listen 127.0.0.1:$cups_port/" "$root/etc/cups/cupsd.conf"
mkdir -p "$root/run/cups"
chroot "$root" sh -c 'cupsd -f >/tmp/cupsd.out 2>&1 & echo $! >/tmp/cupsd.pid'
chroot "$root" sh -c "tillprint-virtual --listen 127.0.0.1:$printer_port --out /tmp/receipts </dev/null >/tmp/virtual.out 2>&1 & echo \$! >/tmp/virtual.pid"
sleep 2
chroot "$root" env CUPS_SERVER="127.0.0.1:$cups_port" sh -c "
  lpinfo -m | grep '^tillprint/'
  lpadmin -p receipt -E -v socket://127.0.0.1:$printer_port -m tillprint/tills80.ppd
  lp -d receipt /usr/share/doc/tillprint/examples/receipt.pdf"
for ((i = 0; i < 60; i++)); do
  grep -q '^job 1: ' "$root/tmp/virtual.out" && break
  sleep 1
done
cat "$root/tmp/virtual.out"
grep -q '^job 1: .* [1-9][0-9]* bands' "$root/tmp/virtual.out" || { echo "FAIL: no receipt printed" >&2; exit 1; }
echo "the receipt: $root/tmp/receipts/job-1.png"

echo "== apt-get purge tillprint"
chroot "$root" sh -c 'dpkg -L tillprint >/tmp/files; DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq tillprint >/dev/null 2>&1
  left=0
  while read -r path; do
    if [ ! -d "$path" ] && [ -e "$path" ]; then echo "left: $path"; left=$((left + 1)); fi
  done </tmp/files
  echo "$(wc -l </tmp/files) paths listed, $left files left"
  [ "$left" = 0 ]'
echo "PASS"
