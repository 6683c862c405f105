#!/usr/bin/env bash
# Time from `lp` to the printer's last byte, through a cupsd of its own on
# loopback with a tills80.ppd queue to tillprint-virtual: a one-page PDF
# receipt (80 x 114 mm), 42-column text and a 300 px PNG, each run
# interleaved with the same printer bytes sent through a raw queue to the
# same printer, medians of RUNS; then again with PrinterStatus=0.
# Usage: scripts/bench-lp.sh [RUNS] [BUILD]   (default 15 runs, build/)
# BUILD is a configured and built tree (its filters, PPDs and tillprint-virtual).
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-15}
build=$(cd "${2:-build}" && pwd)
scripts/deps.sh cups cups-client cups-filters ghostscript imagemagick >/dev/null

work=$(mktemp -d)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"
free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
now() { date +%s.%N; }

# ServerBin: the system's, with the tree's filters copied in (cupsd runs
# only filters owned by root that others cannot write).
serverbin=$work/serverbin
mkdir -p "$serverbin/filter"
for entry in "$(cups-config --serverbin)"/*; do [ "$(basename "$entry")" = filter ] || ln -s "$entry" "$serverbin/"; done
for entry in "$(cups-config --serverbin)"/filter/*; do ln -s "$entry" "$serverbin/filter/"; done
for filter in tillprint tillprint-image tillprint-text tillprint-pdf; do
  [ -x "$build/$filter" ] && install -m 755 "$build/$filter" "$serverbin/filter/$filter"
done
conf=$work/etc
mkdir -p "$conf/ppd" "$work/cache" "$work/state" "$work/spool/tmp" "$work/log" "$work/client" "$work/jobs"
chown lp "$work/spool" "$work/spool/tmp" 2>/dev/null || true
port=$(free_port)
cat >"$conf/cups-files.conf" <<CONF
User lp
Group lp
SystemGroup root
ServerRoot $conf
ServerBin $serverbin
CacheDir $work/cache
StateDir $work/state
RequestRoot $work/spool
TempDir $work/spool/tmp
ErrorLog $work/log/error_log
AccessLog $work/log/access_log
PageLog $work/log/page_log
FileDevice No
CONF
cat >"$conf/cupsd.conf" <<CONF
LogLevel warn
Listen 127.0.0.1:$port
Browsing No
WebInterface No
DefaultAuthType None
<Location />
  Order allow,deny
  Allow from 127.0.0.1
</Location>
CONF
export CUPS_SERVER=127.0.0.1:$port CUPS_SERVERROOT=$work/client
cupsd -f -c "$conf/cupsd.conf" -s "$conf/cups-files.conf" >"$work/log/cupsd.out" 2>&1 &
pids+=($!)
for _ in $(seq 100); do lpstat -r 2>/dev/null | grep -q 'is running' && break; sleep 0.1; done

"$build/tillprint-virtual" --listen 127.0.0.1:0 --out "$work/jobs" >"$work/virtual.out" 2>&1 </dev/null &
pids+=($!)
for _ in $(seq 100); do grep -q '^listening on ' "$work/virtual.out" && break; sleep 0.1; done
vport=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/virtual.out")
lpadmin -p receipt -E -v "socket://127.0.0.1:$vport/?snmp=false" -P "$build/ppd/tills80.ppd" 2>/dev/null
lpadmin -p raw -E -v "socket://127.0.0.1:$vport/?snmp=false" -m raw 2>/dev/null

# The documents: a receipt PDF of 80 x 114 mm, 12 lines of 42 characters,
# a 300 x 120 PNG logo.
{
  echo "<< /PageSize [226.77 323.15] >> setpagedevice /DejaVuSans findfont 11 scalefont setfont"
  echo "0 setgray 2 setlinewidth 10 10 206.77 303.15 rectstroke 20 260 186 40 rectfill"
  for i in $(seq 1 14); do echo "20 $((240 - i * 15)) moveto (Item $i Coffee with milk     $i.50) show"; done
  echo "showpage"
} >"$work/receipt.ps"
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -o "$work/receipt.pdf" "$work/receipt.ps"
for i in $(seq 1 12); do printf '%-34s%8s\n' "Item $i Coffee with milk" "$i.50"; done >"$work/receipt.txt"
convert -size 300x120 xc:white -fill black -draw "rectangle 20,20 279,99" "$work/logo.png"

job_count=0
# Prints FILE to QUEUE with further lp arguments; the milliseconds from lp
# to the last byte the printer kept.
time_job() {
  local queue=$1 file=$2 start last
  shift 2
  job_count=$((job_count + 1))
  start=$(now)
  lp -d "$queue" "$@" "$file" >/dev/null
  for _ in $(seq 3000); do [ -f "$work/jobs/job-$job_count.txt" ] && break; sleep 0.01; done
  last=$(stat -c %.9Y "$work/jobs/job-$job_count.bin")
  awk -v a="$start" -v b="$last" 'BEGIN { printf "%.0f\n", (b - a) * 1000 }'
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

for status in 1 0; do
  for doc in receipt.pdf receipt.txt logo.png; do
    # The printer bytes of the document, for the raw queue.
    time_job receipt "$work/$doc" -o PrinterStatus=$status >/dev/null
    cp "$work/jobs/job-$job_count.bin" "$work/$doc.escpos"
    : >"$work/filter.ms"
    : >"$work/raw.ms"
    for _ in $(seq "$runs"); do
      time_job receipt "$work/$doc" -o PrinterStatus=$status >>"$work/filter.ms"
      time_job raw "$work/$doc.escpos" -o raw >>"$work/raw.ms"
    done
    printf 'PrinterStatus=%s %-12s lp to last byte %4s ms (raw queue %3s ms), median of %s\n' "$status" "$doc" \
      "$(median <"$work/filter.ms")" "$(median <"$work/raw.ms")" "$runs"
  done
done
