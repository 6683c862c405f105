#!/usr/bin/env bash
# Pictures, plain text and the CUPS test page from queues made with no
# options, and the default end of a receipt: through cupsfilter with each
# generated PPD, then through a cupsd of the test's own with a plain socket://
# queue to tillprint-virtual. Files that are no picture or text end the job
# with an ERROR line and nothing but what a job without a page sends.
source "$(dirname "$0")/lib.sh"

start_document_chain

# The pictures: a 900 x 300 logo framed in black, as PNG and JPEG, and a
# 300 x 200 picture framed by its edge pixels, so the printed size shows in
# the dots; the sample receipt of 576 x 670.
convert -size 900x300 xc:black -fill white -draw "rectangle 8,8 891,291" -fill black \
  -draw "rectangle 100,100 799,199" "$WORK/logo.png"
convert "$WORK/logo.png" -quality 95 "$WORK/logo.jpg"
convert -size 300x200 xc:white -fill none -stroke black -draw "rectangle 0,0 299,199" \
  -draw "line 0,0 299,199" "$WORK/small.png"
receipt_png=$TILLPRINT_SOURCE_DIR/samples/receipt.png
# Twelve lines of 42 characters, as shop software writes them for 80 mm paper.
for i in $(seq 1 12); do printf '%-34s%8s\n' "Item $i Coffee with milk" "$i.50"; done >"$WORK/receipt.txt"
[ "$(awk '{ print length }' "$WORK/receipt.txt" | sort -u)" = 42 ] || fail "the text lines are not 42 characters"

# cupsfilter with the PPD and no options; the printer bytes to $1.
filter_to() {
  local out=$1 ppd=$2
  shift 2
  cupsfilter -c "$WORK/cups-files.conf" -p "$TILLPRINT_PPD_BUILD_DIR/$ppd" -m printer/tillprint -e "$@" \
    >"$out" 2>"$out.log"
}

# Rows and the dot columns of the first and last dot: "ROWS LEFT RIGHT".
size_of() {
  local rows left right
  read -r rows _ _ < <(band_stats "$1")
  read -r _ _ left right < <(band_edges "$1")
  echo "$rows $left $right"
}

# One row per PPD: its head's dots, its end of a receipt (a vendor printer
# feeds 15 mm past the cutter, then cuts part way; a standard one's GS V 66
# feeds to the cutter by itself), the logo's and the sample receipt's rows,
# and the columns of the 300-dot picture centred on the head.
for row in "tillp72.ppd 576 1B_4A_78_1B_6D 192 670 138 437" \
  "tillp80.ppd 640 1B_4A_78_1B_6D 213 670 170 469" \
  "tills58.ppd 384 1D_56_42_00 128 447 42 341" \
  "tills80.ppd 576 1D_56_42_00 192 670 138 437"; do
  read -r ppd dots ending logo_rows receipt_rows small_left small_right <<<"$row"
  ending=${ending//_/ }

  filter_to "$WORK/$ppd.pdf.bin" "$ppd" "$TILLPRINT_SOURCE_DIR/samples/receipt.pdf" ||
    { tail "$WORK/$ppd.pdf.bin.log"; fail "$ppd: the sample receipt did not print"; }
  got=$(hex_of "$WORK/$ppd.pdf.bin")
  [ "${got: -$((${#ending} + 12))}" = "1D 0C $ending 1B 40" ] || fail "$ppd: the receipt ends ${got: -40}"
  note "$ppd: the sample receipt ends with $ending"

  for picture in logo.png logo.jpg; do
    filter_to "$WORK/$ppd.$picture.bin" "$ppd" "$WORK/$picture" ||
      { tail "$WORK/$ppd.$picture.bin.log"; fail "$ppd: $picture did not print"; }
    grep -q '^INFO: tillprint-image (PID [0-9]*) exited with no errors' "$WORK/$ppd.$picture.bin.log" ||
      fail "$ppd: $picture did not go through tillprint-image"
    [ "$(size_of "$WORK/$ppd.$picture.bin")" = "$logo_rows 0 $((dots - 1))" ] ||
      fail "$ppd: $picture printed as $(size_of "$WORK/$ppd.$picture.bin"), not $dots x $logo_rows"
    got=$(hex_of "$WORK/$ppd.$picture.bin")
    [ "${got: -$((${#ending} + 12))}" = "1D 0C $ending 1B 40" ] || fail "$ppd: $picture ends ${got: -40}"
  done
  note "$ppd: the 900 x 300 logo printed $dots x $logo_rows, PNG and JPEG"

  filter_to "$WORK/$ppd.small.bin" "$ppd" "$WORK/small.png" || fail "$ppd: the small picture did not print"
  [ "$(size_of "$WORK/$ppd.small.bin")" = "200 $small_left $small_right" ] ||
    fail "$ppd: the 300 x 200 picture printed as $(size_of "$WORK/$ppd.small.bin")"
  note "$ppd: the 300 x 200 picture printed 300 x 200, in columns $small_left to $small_right"

  filter_to "$WORK/$ppd.receipt.bin" "$ppd" "$receipt_png" || fail "$ppd: receipt.png did not print"
  read -r rows _ _ < <(band_stats "$WORK/$ppd.receipt.bin")
  [ "$rows" = "$receipt_rows" ] || fail "$ppd: receipt.png printed $rows rows, not $receipt_rows"
  note "$ppd: samples/receipt.png printed $receipt_rows rows"

  # Text: one printed line a line where 42 columns fit, two on 48 mm (32 columns).
  filter_to "$WORK/$ppd.txt.bin" "$ppd" "$WORK/receipt.txt" || fail "$ppd: the text did not print"
  grep -q '^INFO: tillprint-text (PID [0-9]*) exited with no errors' "$WORK/$ppd.txt.bin.log" ||
    fail "$ppd: the text did not go through tillprint-text"
  want=12
  [ "$dots" -ge 504 ] || want=24
  [ "$(text_lines "$WORK/$ppd.txt.bin")" = "$want" ] ||
    fail "$ppd: the 12 text lines printed as $(text_lines "$WORK/$ppd.txt.bin") lines, not $want"
  note "$ppd: 12 lines of 42 characters printed as $want lines"
  # The small cell fits 42 characters on every paper.
  filter_to "$WORK/$ppd.small.txt.bin" "$ppd" -o TextSize=9 "$WORK/receipt.txt" || fail "$ppd: the small text did not print"
  [ "$(text_lines "$WORK/$ppd.small.txt.bin")" = 12 ] ||
    fail "$ppd: with TextSize=9 the 12 text lines printed as $(text_lines "$WORK/$ppd.small.txt.bin") lines"

  # The test page: a receipt of at most 300 mm (2400 rows) naming the model.
  filter_to "$WORK/$ppd.test.bin" "$ppd" /usr/share/cups/data/testprint || fail "$ppd: the test page did not print"
  grep -q '^INFO: tillprint-text (PID [0-9]*) exited with no errors' "$WORK/$ppd.test.bin.log" ||
    fail "$ppd: the test page did not go through tillprint-text"
  read -r rows _ _ < <(band_stats "$WORK/$ppd.test.bin")
  [ "$rows" -gt 300 ] && [ "$rows" -le 2400 ] || fail "$ppd: the test page is $rows rows long"
  note "$ppd: the test page is $rows rows ($((rows / 8)) mm)"
done

# Bad files: an ERROR line, status 1, and only the no-page bytes, here with a
# drawer kick and a cut asked for that must not come.
printf 'Total 12.50\n' >"$WORK/text.png"
head -c $(($(stat -c %s "$WORK/logo.png") / 2)) "$WORK/logo.png" >"$WORK/cut.png"
head -c $(($(stat -c %s "$WORK/logo.jpg") / 2)) "$WORK/logo.jpg" >"$WORK/cut.jpg"
: >"$WORK/empty.txt"
head -c 4096 "$TILLPRINT_BIN" >"$WORK/binary.txt"
for row in "text.png|image/png|The file is not a PNG or JPEG picture." \
  "cut.png|image/png|The PNG picture cannot be read" \
  "cut.jpg|image/jpeg|The JPEG picture cannot be read" \
  "empty.txt|text/plain|The text file is empty." \
  "binary.txt|text/plain|The file is not plain text"; do
  IFS='|' read -r file type message <<<"$row"
  if filter_to "$WORK/bad.bin" tills80.ppd -i "$type" -o CashDrawer=1 -o Cutting=3 "$WORK/$file"; then
    fail "$file as $type printed"
  fi
  grep -q "^ERROR: $message" "$WORK/bad.bin.log" || { cat "$WORK/bad.bin.log"; fail "$file: no ERROR line '$message'"; }
  [ "$(hex_of "$WORK/bad.bin")" = "1B 40 1B 40" ] || fail "$file: the printer got $(hex_of "$WORK/bad.bin")"
  note "$file as $type: $message, nothing printed"
done

# Through a cupsd of the test's own, a queue as the README's install step
# makes it, on plain socket:// to the virtual printer.
need_private_cupsd imagemagick fonts-dejavu-core
start_private_cupsd
start_operated_virtual printed
lpadmin -p shop -E -v "socket://127.0.0.1:$virtual_port" -m "$(basename "$TILLPRINT_PPD_DIR")/tills80.ppd" ||
  { show_logs; fail "lpadmin could not make the queue"; }
# The picture twice (lp -n 2), the text, and the CUPS test page as a shop
# prints it.
n=0
for job_args in "-n 2 $WORK/logo.png" "$WORK/receipt.txt" /usr/share/cups/data/testprint; do
  n=$((n + 1))
  # shellcheck disable=SC2086
  request=$(lp -d shop $job_args) || { show_logs; fail "lp refused $job_args"; }
  job=$(job_id_of "$request")
  wait_job_completed "$job"
  for ((i = 0; i < 100; i++)); do [ -s "$WORK/printed/job-$n.txt" ] && break; sleep 0.1; done
  [ -s "$WORK/printed/job-$n.bin" ] || fail "the printer got no job $n"
  grep -q 'GS V partial cut' "$WORK/printed/job-$n.txt" || fail "job $n was not cut"
  ! grep -q 'tillprint-preview:' "$WORK/printed/job-$n.txt" || fail "job $n did not read as a printer stream"
done
[ "$(size_of "$WORK/printed/job-1.bin")" = "384 0 575" ] || fail "two logos printed as $(size_of "$WORK/printed/job-1.bin")"
[ "$(text_lines "$WORK/printed/job-2.bin")" = 12 ] || fail "the text printed $(text_lines "$WORK/printed/job-2.bin") lines"
read -r rows _ _ < <(band_stats "$WORK/printed/job-3.bin")
[ "$rows" -gt 300 ] && [ "$rows" -le 2400 ] || fail "the test page printed $rows rows"
note "through cupsd: two copies of the logo at 576 x 192, the text in 12 lines, a test page of $((rows / 8)) mm, each cut"
