#!/usr/bin/env bash
# PDF and plain text print the same through a CUPS queue and through the
# printer application: the same document with the same settings gives the
# same band rows from the PDF and text filters under cupsfilter with the
# 72 mm PPD and from the app's 72 mm driver on the virtual printer. Text in
# the character set its document-format names prints as the same text in
# UTF-8; a damaged PDF ends its job with the reason.
source "$(dirname "$0")/app_lib.sh"

need_packages cups-ipp-utils
start_document_chain
app_with_printer

# A PDF page framed, with a bar across its top third, so the printed size
# and the way up show in the dots.
page_drawing="4 setlinewidth 2 2 w 4 sub h 4 sub rectstroke 0 h 3 div 2 mul w h 3 div rectfill \
/DejaVuSans findfont 12 scalefont setfont 10 20 moveto (Page ) show n show"
cp "$TILLPRINT_SOURCE_DIR/samples/receipt.pdf" "$WORK/receipt.pdf"
page_pdf "$WORK/wide.pdf" 1 80 55 "$page_drawing"
page_pdf "$WORK/two.pdf" 2 72 40 "$page_drawing"
for i in $(seq 1 12); do printf '%-34s%8s\n' "Item $i Coffee with milk" "$i.50"; done >"$WORK/receipt.txt"

# Each row: document, format, band rows through the queue: the sample
# receipt, its white ends trimmed; the 80 x 55 mm page shrunk to the 72 mm
# paper upright, 55 x 72 / 80 mm at 203 dpi; the two 40 mm pages, 320 rows
# each; 12 lines of 24 rows, white ends trimmed.
while read -r document format rows; do
  cupsfilter -c "$WORK/cups-files.conf" -p "$TILLPRINT_PPD_BUILD_DIR/tillp72.ppd" -m printer/tillprint -e \
    "$WORK/$document" >"$WORK/$document.queue" 2>"$WORK/$document.queue.log" ||
    { tail "$WORK/$document.queue.log"; fail "$document did not print through the queue"; }
  band_rows "$WORK/$document.queue" >"$WORK/$document.queue.rows"
  ipp_print receipt "$WORK/$document" "$format"
  band_rows "$(printed_job)" >"$WORK/$document.app.rows"
  [ "$(wc -l <"$WORK/$document.queue.rows")" = "$rows" ] ||
    fail "$document: the queue printed $(wc -l <"$WORK/$document.queue.rows") rows, not $rows"
  cmp -s "$WORK/$document.queue.rows" "$WORK/$document.app.rows" ||
    fail "$document: the app printed $(wc -l <"$WORK/$document.app.rows") band rows, not the queue's $rows"
  note "$document: the same $rows band rows through the queue and the app"
done <<EOT
receipt.pdf application/pdf 638
wide.pdf application/pdf 396
two.pdf application/pdf 640
receipt.txt text/plain 279
EOT

# The euro sign in Windows-1252 is byte 80; the text prints as in UTF-8.
printf 'Coffee \x80 3.50\n' >"$WORK/cp1252.txt"
printf 'Coffee \xe2\x82\xac 3.50\n' >"$WORK/utf8.txt"
ipp_print receipt "$WORK/utf8.txt" text/plain
band_rows "$(printed_job)" >"$WORK/utf8.rows"
ipp_print receipt "$WORK/cp1252.txt" "text/plain;charset=windows-1252"
band_rows "$(printed_job)" >"$WORK/cp1252.rows"
[ -s "$WORK/utf8.rows" ] && cmp -s "$WORK/utf8.rows" "$WORK/cp1252.rows" ||
  fail "the Windows-1252 text did not print as the same text in UTF-8"
note "text/plain;charset=windows-1252: the euro prints as from UTF-8"

# A file that is no whole PDF: the job ends with why.
head -c 300 "$WORK/two.pdf" >"$WORK/cut.pdf"
ipp_print receipt "$WORK/cut.pdf" application/pdf
end=$(job_end receipt "$JOB_ID")
[ "$end" = "aborted The file is no PDF document, or it is damaged beyond repair." ] ||
  fail "the damaged PDF ended as: $end"
note "a damaged PDF: $end"
