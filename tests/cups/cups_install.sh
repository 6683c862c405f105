#!/usr/bin/env bash
# The driver's install rules, staged under DESTDIR: the filter lands in CUPS's
# filter folder with the mode CUPS demands, the PPDs beside it pass cupstestppd
# against that tree, and uninstall takes away exactly what was installed.
source "$(dirname "$0")/lib.sh"

need_ppds
need_packages cups-client
need_programs cupstestppd cmake

make_work_dir
root=$WORK/root
stage_install "$root"

filter=$root$TILLPRINT_FILTER_DIR/tillprint
expected=$(printf '%s\n' "$TILLPRINT_FILTER_DIR"/{tillprint,tillprint-image,tillprint-pdf,tillprint-text} "$TILLPRINT_PPD_DIR"/{tillp72,tillp80,tills58,tills80,t180s58,t180s80}.ppd | sort)
got=$(sort "$root.manifest")
[ "$got" = "$expected" ] || fail "installed files:"$'\n'"$got"$'\n'"expected:"$'\n'"$expected"
note "installed: $(echo $got)"
for path in $got; do [ -f "$root$path" ] || fail "$path is listed but not under DESTDIR"; done

[ "$(stat -c %a "$filter")" = 755 ] || fail "filter mode $(stat -c %a "$filter"), CUPS wants 0755"
if [ "$(id -u)" = 0 ]; then
  [ "$(stat -c %U "$filter")" = root ] || fail "filter owned by $(stat -c %U "$filter"), CUPS wants root"
fi
cmp -s "$filter" "$TILLPRINT_BIN" || fail "the installed filter is not the built one"

# Against the staged tree cupstestppd finds the filter the PPDs name. The page
# sizes keep the names the filter matches, which cupstestppd would rather see
# in Adobe's form; that warning is the only one accepted (see docs/cups-driver.md).
for ppd in "$root$TILLPRINT_PPD_DIR"/*.ppd; do
  out=$(cupstestppd -R "$root" "$ppd" 2>&1) || fail "cupstestppd rejects $(basename "$ppd"):"$'\n'"$out"
  echo "$out"
  grep -q ': PASS$' <<<"$out" || fail "cupstestppd did not pass $(basename "$ppd")"
  others=$(grep -E 'WARN|FAIL' <<<"$out" | grep -v 'should be the Adobe standard name' || true)
  [ -z "$others" ] || fail "unexpected cupstestppd findings for $(basename "$ppd"):"$'\n'"$others"
done

DESTDIR=$root cmake -DMANIFEST="$root.manifest" -DPPD_DIR="$TILLPRINT_PPD_DIR" \
  -P "$TILLPRINT_SOURCE_DIR/ppd/uninstall.cmake" >/dev/null
left=$(find "$root" -type f)
[ -z "$left" ] || fail "uninstall left files behind:"$'\n'"$left"
[ ! -e "$root$TILLPRINT_PPD_DIR" ] || fail "uninstall left the PPD folder behind"
note "uninstall removed the filter, the PPDs and their folder"
