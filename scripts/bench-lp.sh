#!/usr/bin/env bash
# From `lp` to the printer's last byte through a cupsd of the script's own, as a
# shop's till prints: a one-page 80 x 114 mm PDF receipt, a 42-column text
# receipt and a 300 px PNG logo, each to a queue made from tills80.ppd on
# socket://127.0.0.1:PORT/?snmp=false and on plain socket://127.0.0.1:PORT, and
# to a raw queue on the same printer, interleaved, so that the machine's load
# at the moment weighs on all three alike. The printer is tillprint-virtual;
# the last byte's time is that of its job-N.bin, written as the job ends.
# Usage: scripts/bench-lp.sh [RUNS]   (default 15; medians are printed)
# BENCH_BUILD=DIR uses the built tree DIR (default build/, built here first).
# Runs as root (cupsd starts its filters as the lp user); loopback only.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
runs=${1:-15}
build=$(cd "${BENCH_BUILD:-build}" 2>/dev/null && pwd) || { echo "no built tree at ${BENCH_BUILD:-build}" >&2; exit 1; }

[ "$(id -u)" = 0 ] || { echo "bench-lp.sh runs as root: cupsd starts its filters as the lp user" >&2; exit 1; }
scripts/deps.sh cups cups-daemon cups-client cups-filters ghostscript fonts-dejavu-core python3-pil >/dev/null
if [ -z "${BENCH_BUILD:-}" ]; then
  cmake --build "$build" -j2 --target tillprint tillprint-image tillprint-text tillprint-pdf tillprint-virtual loopback_capture \
    tillprint_ppds >/dev/null
fi

# The CUPS test helpers give the private cupsd, its staged install and the
# virtual printer; they read these paths from the environment as ctest sets it.
cache() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
export TILLPRINT_SOURCE_DIR=$source_dir TILLPRINT_INSTALL_SCRIPT=$build/ppd/cmake_install.cmake
export TILLPRINT_FILTER_DIR=$(cache TILLPRINT_FILTER_DIR) TILLPRINT_PPD_DIR=$(cache TILLPRINT_PPD_DIR)
export LOOPBACK_CAPTURE=$build/tests/cups/loopback_capture TILLPRINT_VIRTUAL=$build/tillprint-virtual
source tests/cups/lib.sh
make_work_dir
start_private_cupsd >/dev/null
start_operated_virtual printed >/dev/null
model=$(basename "$TILLPRINT_PPD_DIR")/tills80.ppd
# lpadmin warns that PPDs are deprecated; the queues are made all the same.
lpadmin -p fast -E -v "socket://127.0.0.1:$virtual_port/?snmp=false" -m "$model" 2>/dev/null
lpadmin -p plain -E -v "socket://127.0.0.1:$virtual_port" -m "$model" 2>/dev/null
lpadmin -p raw -E -v "socket://127.0.0.1:$virtual_port/?snmp=false" -m raw 2>/dev/null

# The documents. The PDF: a receipt page of 80 x 114 mm (226.77 x 323.15 pt)
# with a heading, 22 lines of items and a total, made by Ghostscript.
docs=$WORK/docs
mkdir "$docs"
{
  echo '%!PS'
  echo '<< /PageSize [226.77 323.15] >> setpagedevice'
  echo '/DejaVuSans-Bold findfont 16 scalefont setfont 60 295 moveto (THE CORNER SHOP) show'
  echo '/DejaVuSans findfont 8 scalefont setfont'
  for i in $(seq 1 22); do
    printf '12 %d moveto (Item %02d  Coffee beans 250 g) show 180 %d moveto (%d.%02d) show\n' \
      $((270 - i * 10)) "$i" $((270 - i * 10)) $((i % 9 + 1)) $((i * 7 % 100))
  done
  echo '0.5 setlinewidth 12 40 moveto 214 40 lineto stroke'
  echo '/DejaVuSans-Bold findfont 12 scalefont setfont 12 24 moveto (TOTAL) show 160 24 moveto (123.45) show'
  echo 'showpage'
} >"$docs/receipt.ps"
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -o "$docs/receipt.pdf" "$docs/receipt.ps" >/dev/null
{
  printf '%-42s\n' "THE CORNER SHOP" "High Street 1" ""
  for i in $(seq 1 22); do printf '%-34s%8s\n' "Item $i Coffee beans 250 g" "$((i % 9 + 1)).$((i * 7 % 90 + 10))"; done
  printf '%s\n' "------------------------------------------" "TOTAL                               123.45"
} >"$docs/receipt.txt"
/usr/bin/python3 -c '
import sys
from PIL import Image
im = Image.open(sys.argv[1])
im.resize((300, im.height * 300 // im.width)).save(sys.argv[2])' samples/receipt.png "$docs/logo.png"

# One job: lp's start to the printer's last byte, in milliseconds; then waits
# for the job's end in cupsd, so that the next job finds an idle queue.
printed=0
bin_of() { echo "$WORK/printed/job-$1.bin"; }
job_done() { grep -q "\[Job $1\] Job completed\.$" "$WORK/log/error_log"; }
time_job() {  # queue, document
  local start reply job bin
  start=$(date +%s.%N)
  reply=$(lp -d "$1" "$2")
  job=$(job_id_of "$reply")
  printed=$((printed + 1))
  bin=$(bin_of "$printed")
  wait_until 60 test -e "$bin" || fail "job $job sent nothing to the printer"
  wait_until 60 job_done "${job##*-}" || fail "job $job did not complete"
  awk -v s="$start" -v e="$(stat -c %.9Y "$bin")" 'BEGIN { printf "%.1f\n", (e - s) * 1000 }'
}
median() {
  sort -n | awk '{ v[NR] = $1 } END { printf "%.0f", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

documents=("PDF receipt, 80 x 114 mm|receipt.pdf" "Text, 42 columns|receipt.txt" "PNG, 300 px wide|logo.png")
queues=(raw fast plain)
# A first job of each kind, not counted: the first start of each filter reads
# its libraries from disk.
for doc in "${documents[@]}"; do
  for queue in "${queues[@]}"; do time_job "$queue" "$docs/${doc#*|}" >/dev/null; done
done
for ((run = 0; run < runs; run++)); do
  for doc in "${documents[@]}"; do
    for queue in "${queues[@]}"; do
      time_job "$queue" "$docs/${doc#*|}" >>"$WORK/${doc#*|}.$queue"
    done
  done
done

echo "lp to the printer's last byte, median of $runs runs, ms (tills80.ppd; raw: the same printer, no filter)"
printf '| %-26s | %8s | %20s | %15s |\n' "Document" "raw" "socket://?snmp=false" "plain socket://"
printf '|%s|%s|%s|%s|\n' "----------------------------" "----------" "----------------------" "-----------------"
for doc in "${documents[@]}"; do
  printf '| %-26s | %8s | %20s | %15s |\n' "${doc%|*}" "$(median <"$WORK/${doc#*|}.raw")" \
    "$(median <"$WORK/${doc#*|}.fast")" "$(median <"$WORK/${doc#*|}.plain")"
done
tree=$(cache CMAKE_HOME_DIRECTORY)
echo "built tree: $build, from $(git -C "$tree" rev-parse --short HEAD) in $tree; $(nproc) CPUs"
