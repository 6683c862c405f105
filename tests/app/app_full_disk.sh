#!/usr/bin/env bash
# A settings change on a full disk: the state file that holds the printer
# stays as it was, `tillprint-app modify` says the change was not saved and
# fails, the log says why, a job that could not be kept is refused, and
# after a restart the printer is there with the setting it had. Once there
# is room again the refused change is saved.
#
# The state folder is a 1 MB tmpfs the test mounts and fills.
source "$(dirname "$0")/app_lib.sh"

need_packages cups-ipp-utils
need_programs ipptool

make_work_dir
app_environment
DISK=$WORK/disk
mkdir -p "$DISK"
mount -t tmpfs -o size=1m,mode=0700 tmpfs "$DISK" 2>"$WORK/mount.err" || { cat "$WORK/mount.err" >&2; echo "cannot mount a tmpfs here"; exit 77; }
# The processes stopped, then the disk unmounted, then the work folder removed.
keep=${TILLPRINT_KEEP_WORK:-}
trap 'TILLPRINT_KEEP_WORK=1 cleanup >/dev/null; umount "$DISK" 2>/dev/null || umount -l "$DISK"; [ -n "$keep" ] || rm -rf "$WORK"' EXIT
export SNAP_COMMON=$DISK
printer_start
app_start
"$TILLPRINT_APP" add -d receipt -m tillprint_72mm -v "socket://127.0.0.1:$PRINTER_PORT" || fail "tillprint-app add refused the printer"
"$TILLPRINT_APP" modify -d receipt -o beeper-default=3 || fail "tillprint-app modify failed with room on the disk"
state=$DISK/tillprint-app.state
saved() { grep -q "^beeper-default $1\$" "$state"; }
wait_until 10 saved 3 || fail "the change was not saved with room on the disk"
cp "$state" "$WORK/state.before"

# The disk full: every block taken. The change's answer is looked at last,
# after what a restart finds.
dd if=/dev/zero of="$DISK/filler" bs=4k 2>/dev/null || true
[ "$(df --output=avail "$DISK" | tail -1 | tr -d ' ')" = 0 ] || fail "the tmpfs is not full"
modified=0
"$TILLPRINT_APP" modify -d receipt -o beeper-default=2 >"$WORK/modify.out" 2>&1 || modified=$?
app_stop
cmp -s "$state" "$WORK/state.before" ||
  { diff "$WORK/state.before" "$state" | head -5 >&2 || true; fail "the state file changed on a full disk ($(stat -c %s "$state") bytes)"; }
[ ! -e "$state.new" ] || fail "a half-written state file was left beside the state"
app_start
[ "$(printer_attribute receipt beeper-default)" = "beeper-default (integer) = 3" ] ||
  fail "after a restart the printer's beeper-default is '$(printer_attribute receipt beeper-default)', not 3"
[ "$modified" != 0 ] || { cat "$WORK/modify.out" >&2; fail "tillprint-app modify reported success on a full disk"; }
grep -q "Changes not saved: No space left on device" "$WORK/modify.out" ||
  { cat "$WORK/modify.out" >&2; fail "tillprint-app modify did not say the change was not saved"; }
app_log_has "Unable to save the state to '$state': No space left on device; the last saved state stays." ||
  fail "the log does not say why the state was not saved"
# A job cannot be kept for a restart either: it is refused, not accepted and lost.
ipp_request_test Print-Job server-error-temporary-error "ATTR mimeMediaType document-format image/png" \
  "FILE $TILLPRINT_SOURCE_DIR/samples/receipt.png" >"$WORK/print.test"
ipptool -T 10 -tv "ipp://127.0.0.1:$APP_PORT/ipp/print/receipt" "$WORK/print.test" >"$WORK/print.out" 2>&1 ||
  { cat "$WORK/print.out" >&2; fail "a Print-Job on a full disk was not answered server-error-temporary-error"; }
note "on a full disk: '$(head -1 "$WORK/modify.out")'; the state file and its $(grep -c '^<Printer ' "$state") printer kept through a restart, beeper-default still 3"

# A change the full disk refused is saved once there is room, without
# being asked again.
"$TILLPRINT_APP" modify -d receipt -o beeper-default=2 >/dev/null 2>&1 && fail "tillprint-app modify reported success on a full disk"
rm -f "$DISK/filler"
wait_until 10 saved 2 || fail "the change refused on the full disk was not saved once there was room again"
note "with room again the refused change is saved by itself"
