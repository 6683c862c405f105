// Reads a PNG or JPEG picture into grey and fits it to the printer's width:
// one pixel a dot, upright as stored, shrunk only when wider than the paper.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "document/grey_picture.h"

// Pictures of more pixels than this are refused before they are decoded.
constexpr unsigned long long kMaxPicturePixels = 1ULL << 26;

// Scans a progressive JPEG may have. Each scan costs a pass over all of the
// picture's blocks, and a few bytes make one: 20000 of them took 140 s.
// libjpeg's own progressive script writes 10 (6 for grey), and the encoders
// that search for a better script stay within a few dozen, so no real photo
// comes near 100.
constexpr int kMaxJpegScans = 100;

enum class PictureFormat { Png, Jpeg, Unknown };

// What the first bytes say the data is.
PictureFormat pictureFormatOf(const unsigned char* data, std::size_t size);

// Decodes PNG or JPEG data into grey, transparency laid on white paper, and
// stands a JPEG upright as its EXIF orientation says (as a camera tags a
// photo taken with the phone turned, and as picture viewers show it). On
// failure returns false and says why in `error` (one sentence, no prefix);
// a picture that is truncated or has corrupt data fails rather than printing
// what could be read. `canceled`, when given, is asked as the decoder goes:
// once it says yes the read stops with "The job was cancelled.".
bool readPicture(const unsigned char* data, std::size_t size, GreyPicture* picture, std::string* error,
                 const std::function<bool()>& canceled = {});

// The error readPicture gives when `canceled` stopped it.
extern const char* const kReadCanceled;

// The picture turned or mirrored as EXIF orientation 1 to 8 asks, so that it
// shows as the camera saw it; other values leave it as it is.
void orientPicture(GreyPicture* picture, int orientation);

// The printed size of a width x height picture on a head of maxWidth dots:
// as it is when it fits, else shrunk to maxWidth with its proportions (height
// rounded, at least 1).
void fittedSize(unsigned width, unsigned height, unsigned maxWidth, unsigned* outWidth, unsigned* outHeight);

// The picture at width x height, each dot the mean of the pixels it covers
// (a shrink only; sizes at least as large as the picture's copy it).
GreyPicture shrinkPicture(const GreyPicture& picture, unsigned width, unsigned height);
