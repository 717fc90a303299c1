#include "kvimages.h"

#include <QFont>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

struct Glyph {
    const char *text; // one or two characters drawn on the badge (UTF-8)
    QRgb color;
    bool round;
};

// Image index -> badge. Object kinds keep their type codes as indexes.
const QHash<int, Glyph> &glyphs()
{
    static const QHash<int, Glyph> table = {
        {0, {"K", 0xff2d6cdf, false}},   {1, {"S", 0xff5b6b7f, false}},   {2, {"U", 0xff3d8b5a, true}},
        {3, {"U", 0xff3d8b5a, true}},    {4, {"NS", 0xff8a6d3b, false}},  {5, {"SE", 0xff6b5b9a, true}},
        {6, {"LK", 0xffb05a3c, true}},   {7, {"BK", 0xff4a7fb0, false}},  {8, {"RS", 0xff4a7fb0, false}},
        {9, {"LD", 0xff4a7fb0, false}},  {10, {"SQ", 0xff2d6cdf, false}}, {11, {"SC", 0xff2d6cdf, false}},
        {12, {"列", 0xff2d6cdf, false}}, {13, {"+", 0xff3d8b5a, true}},   {14, {"-", 0xffb04a4a, true}},
        {15, {"C", 0xff3d8b5a, false}},  {16, {"R", 0xffb04a4a, false}},  {17, {"開", 0xff5b6b7f, false}},
        {18, {"出", 0xff5b6b7f, false}}, {19, {"戻", 0xff5b6b7f, false}},  {20, {"切", 0xff5b6b7f, false}},
        {21, {"写", 0xff5b6b7f, false}},  {22, {"貼", 0xff5b6b7f, false}}, {23, {"?", 0xff5b6b7f, true}},
        {24, {"G", 0xff5b6b7f, true}},   {25, {"▤", 0xff5b6b7f, false}},  {26, {"☰", 0xff5b6b7f, false}},
        {27, {"Ⅲ", 0xff5b6b7f, false}},  {28, {"▶", 0xff3d8b5a, true}},   {35, {"↑", 0xff5b6b7f, false}},
        {36, {"↓", 0xff5b6b7f, false}},  {41, {"×", 0xffb04a4a, true}},   {42, {"終", 0xff5b6b7f, false}},
        {45, {"T", 0xff2d6cdf, false}},  {46, {"I", 0xff8a6d3b, false}},  {47, {"V", 0xff3d8b5a, false}},
        {51, {"P", 0xff6b5b9a, false}},  {52, {"F", 0xff6b5b9a, false}},  {53, {"PK", 0xff6b5b9a, false}},
        {54, {"PB", 0xff6b5b9a, false}}, {55, {"Ty", 0xff8a6d3b, false}}, {57, {"Tg", 0xffb05a3c, false}},
        {58, {"Sq", 0xff8a6d3b, false}}, {60, {"Sy", 0xff5b6b7f, false}}, {61, {"MV", 0xff3d8b5a, false}},
        {64, {"DL", 0xff5b6b7f, false}}, {66, {"Co", 0xffb05a3c, false}}, {68, {"R", 0xff3d8b5a, true}},
        {69, {"TS", 0xff8a6d3b, false}}, {75, {"↓", 0xff5b6b7f, false}},  {76, {"↓", 0xff8a6d3b, false}},
        {91, {"権", 0xff3d8b5a, false}}, {92, {"参", 0xff5b6b7f, false}}, {94, {"DB", 0xff2d6cdf, true}},
        {95, {"DB", 0xff8a6d3b, true}},  {98, {"印", 0xff5b6b7f, false}}, {105, {"捕", 0xff6b5b9a, false}},
        {106, {"表", 0xff6b5b9a, false}}, {107, {"性", 0xff6b5b9a, false}}, {119, {"比", 0xff4a7fb0, false}},
        {120, {"IA", 0xff4a7fb0, false}}, {126, {"NS", 0xff2d6cdf, false}}, {127, {"Ru", 0xffb05a3c, false}}, {128, {"Ag", 0xff6b5b9a, false}},
    };
    return table;
}

} // namespace

bool KvHasIcon(int index)
{
    return glyphs().contains(index);
}

QIcon KvIcon(int index, int size)
{
    static QHash<quint64, QIcon> cache;
    const quint64 key = (quint64(quint32(index)) << 32) | quint32(size);
    if (auto it = cache.constFind(key); it != cache.constEnd())
        return *it;
    const auto g = glyphs().value(index, Glyph{"•", 0xff8a8f99, true});
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    {
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r(1, 1, size - 2, size - 2);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(g.color));
        if (g.round)
            p.drawEllipse(r);
        else
            p.drawRoundedRect(r, size / 5.0, size / 5.0);
        const QString text = QString::fromUtf8(g.text);
        QFont f;
        f.setBold(true);
        f.setPixelSize(text.size() > 1 ? size * 9 / 20 : size * 12 / 20);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(r, Qt::AlignCenter, text);
    }
    QIcon icon(pm);
    cache.insert(key, icon);
    return icon;
}
