#!/usr/bin/env bash
# A picture prints the same through a CUPS queue and through the printer
# application: the same PNG or JPEG with the same settings gives the same
# band rows, from the picture filter under cupsfilter with the 72 mm PPD and
# from the app's 72 mm driver on the virtual printer. Each picture of the
# table once told them apart: the app printed a picture at the left edge in
# rows as wide as the picture, ignored a JPEG's EXIF orientation, shrank
# wide ones to 575 dots and trimmed the white rows the filter sends.
source "$(dirname "$0")/app_lib.sh"

need_packages cups-ipp-utils
start_document_chain
app_with_printer

# A 300 px logo with white margins, a 2000 x 1500 photo, the logo turned by
# an EXIF orientation of 6 (a camera held on its side), a PNG with shades of
# transparency, and a 16-bit PNG wider than the head.
convert -size 300x120 xc:white -fill black -draw "rectangle 20,20 279,99" -fill white \
  -draw "rectangle 40,40 120,80" "$WORK/logo.png"
convert -size 2000x1500 radial-gradient:white-black -fill black -draw "circle 500,400 700,600" \
  -quality 90 "$WORK/photo.jpg"
convert -size 400x200 xc:white -fill black -draw "rectangle 0,0 99,199" -draw "rectangle 100,0 399,49" \
  -quality 95 "$WORK/plain.jpg"
# The EXIF block as a camera writes it, big-endian, holding the orientation
# alone, put in front of the picture's own markers.
{
  printf '\xff\xd8\xff\xe1\x00\x22Exif\x00\x00MM\x00\x2a\x00\x00\x00\x08\x00\x01'
  printf '\x01\x12\x00\x03\x00\x00\x00\x01\x00\x06\x00\x00\x00\x00\x00\x00'
  tail -c +3 "$WORK/plain.jpg"
} >"$WORK/turned.jpg"
convert -size 300x200 xc:none -fill '#20406080' -draw "circle 150,100 150,10" -fill '#000000' \
  -draw "rectangle 10,10 60,60" "PNG32:$WORK/alpha.png"
convert -size 640x100 gradient:black-white -depth 16 "PNG48:$WORK/deep.png"

# Each row: picture, format, the printed size in dots (rows as the picture's).
while read -r picture format rows; do
  cupsfilter -c "$WORK/cups-files.conf" -p "$TILLPRINT_PPD_BUILD_DIR/tillp72.ppd" -m printer/tillprint -e \
    "$WORK/$picture" >"$WORK/$picture.queue" 2>"$WORK/$picture.queue.log" ||
    { tail "$WORK/$picture.queue.log"; fail "$picture did not print through the queue"; }
  band_rows "$WORK/$picture.queue" >"$WORK/$picture.queue.rows"
  ipp_print receipt "$WORK/$picture" "$format"
  band_rows "$(printed_job)" >"$WORK/$picture.app.rows"
  [ "$(wc -l <"$WORK/$picture.queue.rows")" = "$rows" ] ||
    fail "$picture: the queue printed $(wc -l <"$WORK/$picture.queue.rows") rows, not $rows"
  if ! cmp -s "$WORK/$picture.queue.rows" "$WORK/$picture.app.rows"; then
    echo "queue: $(wc -l <"$WORK/$picture.queue.rows") rows of $(($(head -1 "$WORK/$picture.queue.rows" | wc -c) / 2)) bytes;" \
      "app: $(wc -l <"$WORK/$picture.app.rows") rows of $(($(head -1 "$WORK/$picture.app.rows" | wc -c) / 2)) bytes" >&2
    diff "$WORK/$picture.queue.rows" "$WORK/$picture.app.rows" | head -4 | cut -c1-100 >&2 || true
    fail "$picture: the app's band rows differ from the queue's"
  fi
  note "$picture: the same $rows band rows through the queue and the app"
done <<EOT
logo.png image/png 120
photo.jpg image/jpeg 432
turned.jpg image/jpeg 400
alpha.png image/png 200
deep.png image/png 90
EOT
