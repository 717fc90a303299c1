#include "kvjxr.h"

#include <JXRGlue.h>

#include <cstring>
#include <vector>

bool KvLooksLikeJpegXr(const QByteArray &Data)
{
    return Data.size() >= 8 && Data[0] == 'I' && Data[1] == 'I' && static_cast<unsigned char>(Data[2]) == 0xBC;
}

namespace {
// The library's objects, released in reverse order of their making whatever happens.
struct JxrObjects {
    PKCodecFactory *codecs = nullptr;
    PKImageDecode *decoder = nullptr;
    PKFormatConverter *converter = nullptr;
    WMPStream *stream = nullptr;
    ~JxrObjects()
    {
        if (converter)
            converter->Release(&converter);
        if (decoder)
            decoder->Release(&decoder); // closes the stream it owns
        else if (stream)
            CloseWS_Memory(&stream);
        if (codecs)
            codecs->Release(&codecs);
    }
};
} // namespace

QImage KvDecodeJpegXr(const QByteArray &Data)
{
    if (!KvLooksLikeJpegXr(Data))
        return QImage();
    // The library reads from the buffer it is given and may keep pointers into it: a copy of its
    // own lives as long as the decoder.
    std::vector<char> bytes(Data.cbegin(), Data.cend());
    JxrObjects o;
    if (Failed(PKCreateCodecFactory(&o.codecs, WMP_SDK_VERSION)))
        return QImage();
    if (Failed(CreateWS_Memory(&o.stream, bytes.data(), bytes.size())))
        return QImage();
    if (Failed(PKImageDecode_Create_WMP(&o.decoder)))
        return QImage();
    if (Failed(o.decoder->Initialize(o.decoder, o.stream)))
        return QImage();
    o.decoder->fStreamOwner = !0;
    I32 width = 0, height = 0;
    o.decoder->GetSize(o.decoder, &width, &height);
    if (width <= 0 || height <= 0 || qint64(width) * height > 256LL * 1024 * 1024)
        return QImage();
    // The library converts each source format to a few targets only: the first that works, with
    // alpha where there is any.
    struct Target {
        const PKPixelFormatGUID *Guid;
        QImage::Format Format;
    };
    static const Target targets[] = {
        {&GUID_PKPixelFormat32bppRGBA, QImage::Format_RGBA8888}, {&GUID_PKPixelFormat32bppBGRA, QImage::Format_ARGB32},
        {&GUID_PKPixelFormat24bppRGB, QImage::Format_RGB888},    {&GUID_PKPixelFormat24bppBGR, QImage::Format_BGR888},
        {&GUID_PKPixelFormat8bppGray, QImage::Format_Grayscale8},
    };
    char ext[] = ".png";
    const Target *chosen = nullptr;
    for (const Target &t : targets) {
        if (o.converter)
            o.converter->Release(&o.converter);
        if (Failed(o.codecs->CreateFormatConverter(&o.converter)))
            return QImage();
        if (!Failed(o.converter->Initialize(o.converter, o.decoder, ext, *t.Guid))) {
            chosen = &t;
            break;
        }
    }
    if (!chosen)
        return QImage();
    QImage image(width, height, chosen->Format);
    if (image.isNull())
        return QImage();
    const PKRect all = {0, 0, width, height};
    if (Failed(o.converter->Copy(o.converter, &all, image.bits(), U32(image.bytesPerLine()))))
        return QImage();
    return image;
}
