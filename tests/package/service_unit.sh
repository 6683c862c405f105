#!/usr/bin/env bash
# The printer application's systemd unit as this build installs it: systemd
# reads it without a complaint, it runs the app as its own user with the
# rights a printer application needs and no more, and systemd's own
# exposure figure for it stays at 4.0 or below (9.1 when it ran as root).
source "$TILLPRINT_SOURCE_DIR/tests/cups/lib.sh"

need_packages systemd man-db
need_programs systemd-analyze cmake man

make_work_dir
root=$WORK/root
DESTDIR=$root cmake --install "$TILLPRINT_BUILD_DIR" --prefix /usr >"$WORK/install.log" 2>&1 ||
  { cat "$WORK/install.log"; fail "cmake --install into $root"; }
unit=$root/lib/systemd/system/tillprint-app.service
[ -f "$unit" ] || fail "the install put no unit at /lib/systemd/system/tillprint-app.service"

# Each row: a setting and its value, as the agreed service design has it.
expected=(
  "User=tillprint-app"
  "Group=tillprint-app"
  "SupplementaryGroups=lp lpadmin"
  "StateDirectory=tillprint-app"
  "StateDirectoryMode=0700"
  "RuntimeDirectory=tillprint-app"
  "RuntimeDirectoryMode=0755"
  "LimitNOFILE=4096"
  "UMask=0077"
  "NoNewPrivileges=yes"
  "CapabilityBoundingSet="
  "ProtectSystem=strict"
  "RestrictAddressFamilies=AF_UNIX AF_INET AF_INET6 AF_NETLINK"
  # USB printers are opened through /dev/bus/usb.
  "DeviceAllow=char-usb_device rw"
)
for row in "${expected[@]}"; do
  grep -qxF -e "$row" "$unit" || fail "the unit lacks '$row':"$'\n'"$(grep -v '^#' "$unit")"
done
for key in MemoryMax TasksMax; do
  grep -qE "^$key=[0-9]+[KMG]?$" "$unit" || fail "the unit sets no $key"
done
note "the unit: $(grep -E '^(User|MemoryMax|TasksMax)=' "$unit" | tr '\n' ' ')"

# systemd checks the unit against the install: its programs, its manual page
# and the system's own units (a copy, since the install root has none).
mkdir -p "$root/lib/systemd/system"
cp -rn /lib/systemd/system/. "$root/lib/systemd/system/"
MANPATH=$root/usr/share/man systemd-analyze verify --root="$root" "$unit" >"$WORK/verify.log" 2>&1 ||
  { cat "$WORK/verify.log"; fail "systemd-analyze verify refuses the unit"; }
# An unknown key or a bad value is only a warning to verify.
[ ! -s "$WORK/verify.log" ] || { cat "$WORK/verify.log"; fail "systemd-analyze verify warns about the unit"; }
note "systemd-analyze verify: no complaint"

systemd-analyze security --offline=true --root="$root" tillprint-app.service >"$WORK/security.log" 2>&1 ||
  { cat "$WORK/security.log"; fail "systemd-analyze security could not read the unit"; }
figure=$(sed -n 's/.*Overall exposure level for tillprint-app.service: \([0-9.]*\).*/\1/p' "$WORK/security.log")
[ -n "$figure" ] || { cat "$WORK/security.log"; fail "systemd-analyze security gave no overall figure"; }
grep '✗' "$WORK/security.log" | sed 's/^/    /' || true
note "systemd-analyze security: $figure"
awk -v f="$figure" 'BEGIN { exit !(f <= 4.0) }' || fail "the unit's exposure is $figure, above 4.0"
