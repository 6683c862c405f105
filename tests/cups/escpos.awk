# Reads a printer stream as `od -An -v -tx1` prints it.
#   mode=outline: one command a line in spaced hex; a run of GS v 0 bands of
#                 one row width becomes the single line "GS v 0 bands, N bytes a row".
#   mode=stats:   "ROWS DOTS CELLS" over all bands: rows sent, dots set, and
#                 the dot cells those rows hold (8 per byte).
#   mode=edges:   "FIRST LAST LEFT RIGHT": dots in the first row of the first
#                 band and in the last row of the last band, and the leftmost
#                 and rightmost dot columns of all bands (-1 when none).
#   mode=lines:   "RUNS": the runs of rows holding a dot, over all bands, as
#                 the lines of a text print with blank rows between them.
#   mode=rows:    each band row a line of hex, bands in order: the printed
#                 dots alone, whatever commands frame them.
# The command lengths are those of the commands tillprint sends; a byte that
# starts none of them is shown alone, so a stray byte stands out.

function byteval(h) { return index("0123456789ABCDEF", substr(h, 1, 1)) * 16 + index("0123456789ABCDEF", substr(h, 2, 1)) - 17 }
function span(i, len,   s, k) { s = b[i]; for (k = 1; k < len; k++) s = s " " b[i + k]; return s }
function emit(line) {
  if (line == last && line ~ /^GS v 0/) return
  if (mode == "outline") print line
  last = line
}

BEGIN {
  split("0 1 1 2 1 2 2 3 1 2 2 3 2 3 3 4", ones, " ")
  # Second byte after ESC -> length: init, cut (i, m), drawer, beeper, feed, paper type.
  esc["40"] = 2; esc["69"] = 2; esc["6D"] = 2; esc["70"] = 5; esc["42"] = 4; esc["4A"] = 3; esc["23"] = 8
  left = -1; right = -1
}
function bitsOf(h) { return ones[index("0123456789ABCDEF", substr(h, 1, 1))] + ones[index("0123456789ABCDEF", substr(h, 2, 1))] }
{ for (f = 1; f <= NF; f++) b[n++] = toupper($f) }
END {
  i = 0
  while (i < n) {
    len = 1
    if (b[i] == "1B" && (b[i + 1] in esc)) len = esc[b[i + 1]]
    else if (b[i] == "1F" && b[i + 1] == "28") len = 6           # print density
    else if (b[i] == "1D" && b[i + 1] == "0C") len = 2           # end of page
    else if (b[i] == "1D" && b[i + 1] == "56") len = 4           # GS V m n cut
    else if (b[i] == "1D" && b[i + 1] == "28" && b[i + 2] == "44") len = 5 + byteval(b[i + 3]) + 256 * byteval(b[i + 4])
    else if (b[i] == "10" && b[i + 1] == "04") len = 3           # DLE EOT n
    else if (b[i] == "1D" && b[i + 1] == "76" && i + 8 <= n) {   # GS v 0 band
      width = byteval(b[i + 4]) + 256 * byteval(b[i + 5])
      height = byteval(b[i + 6]) + 256 * byteval(b[i + 7])
      for (k = i + 8; k < i + 8 + width * height && k < n; k++) {
        d = bitsOf(b[k])
        dots += d
        if (d == 0) continue
        col = (k - i - 8) % width
        if (left < 0 || col * 8 < left) for (bit = 0; bit < 8; bit++) if (int(byteval(b[k]) / 2 ^ (7 - bit)) % 2) { left = col * 8 + bit; break }
        if (col * 8 + 7 > right) for (bit = 7; bit >= 0; bit--) if (int(byteval(b[k]) / 2 ^ (7 - bit)) % 2) { if (col * 8 + bit > right) right = col * 8 + bit; break }
      }
      if (!seenBand) { firstRow = 0; for (k = i + 8; k < i + 8 + width && k < n; k++) firstRow += bitsOf(b[k]) }
      seenBand = 1
      lastRow = 0
      for (k = i + 8 + width * (height - 1); k < i + 8 + width * height && k < n; k++) lastRow += bitsOf(b[k])
      if (mode == "lines") for (r = 0; r < height; r++) {
        inked = 0
        for (k = i + 8 + width * r; k < i + 8 + width * (r + 1) && k < n; k++) if (b[k] != "00") { inked = 1; break }
        if (inked && !wasInked) runs++
        wasInked = inked
      }
      if (mode == "rows") for (r = 0; r < height; r++) {
        line = ""
        for (k = i + 8 + width * r; k < i + 8 + width * (r + 1) && k < n; k++) line = line b[k]
        print line
      }
      rows += height
      cells += width * height * 8
      emit("GS v 0 bands, " width " bytes a row")
      i += 8 + width * height
      continue
    }
    emit(span(i, len))
    i += len
  }
  if (mode == "stats") print rows + 0, dots + 0, cells + 0
  if (mode == "lines") print runs + 0
  if (mode == "edges") print firstRow + 0, lastRow + 0, left, right
}
