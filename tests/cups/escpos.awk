# Reads a printer stream as `od -An -v -tx1` prints it.
#   mode=outline: one command a line in spaced hex; a run of GS v 0 bands of
#                 one row width becomes the single line "GS v 0 bands, N bytes a row".
#   mode=stats:   "ROWS DOTS CELLS" over all bands: rows sent, dots set, and
#                 the dot cells those rows hold (8 per byte).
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
}
{ for (f = 1; f <= NF; f++) b[n++] = toupper($f) }
END {
  i = 0
  while (i < n) {
    len = 1
    if (b[i] == "1B" && (b[i + 1] in esc)) len = esc[b[i + 1]]
    else if (b[i] == "1F" && b[i + 1] == "28") len = 6           # print density
    else if (b[i] == "1D" && b[i + 1] == "0C") len = 2           # end of page
    else if (b[i] == "1D" && b[i + 1] == "76" && i + 8 <= n) {   # GS v 0 band
      width = byteval(b[i + 4]) + 256 * byteval(b[i + 5])
      height = byteval(b[i + 6]) + 256 * byteval(b[i + 7])
      for (k = i + 8; k < i + 8 + width * height && k < n; k++)
        dots += ones[index("0123456789ABCDEF", substr(b[k], 1, 1))] + ones[index("0123456789ABCDEF", substr(b[k], 2, 1))]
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
}
