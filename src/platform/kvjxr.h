// JPEG XR (HD Photo, Windows Media Photo) pictures, which Qt's image readers do not know, decoded
// through Debian's jxrlib.
#pragma once

#include <QByteArray>
#include <QImage>

// Whether the bytes begin like a JPEG XR file (the "II\xBC" signature of its TIFF-like container).
bool KvLooksLikeJpegXr(const QByteArray &Data);
// The decoded picture; a null image when the bytes are no JPEG XR picture the library can read.
QImage KvDecodeJpegXr(const QByteArray &Data);
