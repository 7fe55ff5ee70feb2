// Draws the installer's pictures: the window's picture band, the product logo,
// the window-control glyphs and the check-box indicators, each at 100 % and,
// for displays scaled above that, at twice the size ("<name>@2x.png"; the
// band's twin is back-2x.png, see installer/ui/display_scale.h); the product
// logo at the sizes of the program's icon, and that icon (orvexa_setup.ico).
// Run it with a folder argument; the output is deterministic for a given Qt
// and font.
#include <QBuffer>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cstdio>

namespace {

const QColor kRedLight(0xD7, 0x32, 0x3A);
const QColor kRedDark(0xA9, 0x1E, 0x24);
const QColor kBrandRed(0xAE, 0x26, 0x26);
const QString kFamily = QStringLiteral("WenQuanYi Micro Hei");

constexpr int kBackWidth = 596;
constexpr int kBackHeight = 396;
constexpr int kBandBottom = 260;  // last row of the red band

QColor white(int alpha) {
    return QColor(255, 255, 255, alpha);
}

// A picture of w x h pixels at 100 %, made `scale` times as large; drawing
// happens in pixels at 100 %.
QImage transparentImage(int w, int h, qreal scale) {
    QImage image(qRound(w * scale), qRound(h * scale), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

void begin(QPainter &p, QImage *image, qreal scale) {
    p.begin(image);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                     QPainter::SmoothPixmapTransform);
    p.scale(scale, scale);
}

// The mark: an "O" ring holding three rising bars, in a box of the given rectangle.
void drawMark(QPainter &p, const QRectF &box, const QColor &color) {
    const qreal s = box.width();
    const QPointF c = box.center();
    p.save();
    QPen ring(color, s * 0.085);
    p.setPen(ring);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, s * 0.30, s * 0.30);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    const qreal barWidth = s * 0.075;
    const qreal bottom = box.top() + s * 0.66;
    const qreal heights[] = {0.12, 0.20, 0.28};
    const qreal centres[] = {0.385, 0.5, 0.615};
    for (int i = 0; i < 3; ++i) {
        const qreal h = s * heights[i];
        QRectF bar(box.left() + s * centres[i] - barWidth / 2, bottom - h, barWidth, h);
        p.drawRoundedRect(bar, barWidth / 2.5, barWidth / 2.5);
    }
    p.restore();
}

// The logo: the mark on a rounded square.
void drawLogo(QPainter &p, const QRectF &box, const QBrush &background, const QColor &markColor) {
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(background);
    const qreal r = box.width() * 0.22;
    p.drawRoundedRect(box, r, r);
    p.restore();
    drawMark(p,
             box.adjusted(box.width() * 0.06, box.width() * 0.06, -box.width() * 0.06,
                          -box.width() * 0.06),
             markColor);
}

QLinearGradient redGradient(const QRectF &r) {
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, kRedLight);
    g.setColorAt(1, kRedDark);
    return g;
}

QFont font(qreal pixelSize, int weight = QFont::Normal, qreal spacing = 0) {
    QFont f(kFamily);
    f.setPixelSize(qRound(pixelSize));
    f.setWeight(weight);
    if (spacing != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

// A rising price line across the band, with a soft area under it and a few candles.
void drawChart(QPainter &p) {
    const QPointF points[] = {{0, 222},   {40, 214},  {74, 226},  {112, 200}, {150, 208},
                              {188, 182}, {226, 192}, {262, 168}, {300, 176}, {338, 150},
                              {376, 160}, {414, 128}, {452, 138}, {490, 104}, {528, 114},
                              {566, 80},  {596, 70}};
    QPainterPath line;
    line.moveTo(points[0]);
    for (const QPointF &pt : points)
        line.lineTo(pt);
    QPainterPath area = line;
    area.lineTo(kBackWidth, kBandBottom + 1);
    area.lineTo(0, kBandBottom + 1);
    area.closeSubpath();

    QLinearGradient fill(0, 70, 0, kBandBottom);
    fill.setColorAt(0, white(34));
    fill.setColorAt(1, white(0));
    p.fillPath(area, fill);
    p.setPen(QPen(white(70), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(line);
    p.setPen(Qt::NoPen);
    p.setBrush(white(90));
    for (const QPointF &pt : points)
        p.drawEllipse(pt, 1.8, 1.8);

    // Candles along the bottom of the band.
    const struct {
        qreal x, open, close, high, low;
    } candles[] = {{30, 250, 240, 236, 254},  {46, 242, 246, 238, 250},  {62, 246, 234, 230, 249},
                   {78, 236, 238, 232, 242},  {94, 238, 228, 224, 241},  {478, 244, 232, 229, 248},
                   {494, 234, 238, 230, 241}, {510, 238, 224, 221, 240}, {526, 226, 230, 222, 234},
                   {542, 230, 216, 212, 233}, {558, 218, 210, 206, 222}, {574, 212, 200, 196, 215}};
    for (const auto &c : candles) {
        p.setPen(QPen(white(46), 1));
        p.drawLine(QPointF(c.x + 3, c.high), QPointF(c.x + 3, c.low));
        p.setPen(Qt::NoPen);
        p.setBrush(white(c.close < c.open ? 60 : 30));
        p.drawRect(QRectF(c.x, qMin(c.open, c.close), 6, qMax<qreal>(2, qAbs(c.open - c.close))));
    }
}

QImage drawBack(qreal scale) {
    QImage image(qRound(kBackWidth * scale), qRound(kBackHeight * scale), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p;
    begin(p, &image, scale);

    const QRectF band(0, 0, kBackWidth, kBandBottom + 1);
    p.fillRect(band, redGradient(band));
    p.save();
    p.setClipRect(band);
    QRadialGradient glow(QPointF(470, -40), 300);
    glow.setColorAt(0, white(40));
    glow.setColorAt(1, white(0));
    p.fillRect(band, glow);
    drawChart(p);
    p.restore();

    // Brand at the top left, opposite the window buttons.
    drawLogo(p, QRectF(16, 12, 24, 24), white(255), kBrandRed);
    p.setPen(white(255));
    p.setFont(font(14, QFont::Bold));
    p.drawText(QRectF(48, 12, 200, 24), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Orvexa股票"));

    // Logo, product name and slogan in the middle of the band.
    const QString title = QStringLiteral("Orvexa股票金融终端");
    const QFont titleFont = font(32, QFont::Bold, 1);
    const qreal titleWidth = QFontMetricsF(titleFont).horizontalAdvance(title);
    const qreal logoSize = 58;
    const qreal gap = 16;
    const qreal rowLeft = (kBackWidth - (logoSize + gap + titleWidth)) / 2;
    const qreal rowTop = 78;
    QLinearGradient logoFill(0, rowTop, 0, rowTop + logoSize);
    logoFill.setColorAt(0, white(255));
    logoFill.setColorAt(1, QColor(0xF4, 0xE6, 0xE6));
    drawLogo(p, QRectF(rowLeft, rowTop, logoSize, logoSize), logoFill, kBrandRed);
    p.setFont(titleFont);
    p.setPen(white(255));
    p.drawText(QRectF(rowLeft + logoSize + gap, rowTop - 4, titleWidth + 4, logoSize + 8),
               Qt::AlignLeft | Qt::AlignVCenter, title);

    const QString slogan = QStringLiteral("专业行情 · 智能交易 · 一站式金融服务");
    const QFont sloganFont = font(16, QFont::Normal, 2);
    const qreal sloganWidth = QFontMetricsF(sloganFont).horizontalAdvance(slogan);
    const qreal sloganY = 166;
    p.setFont(sloganFont);
    p.setPen(white(235));
    p.drawText(QRectF(0, sloganY - 14, kBackWidth, 28), Qt::AlignCenter, slogan);
    p.setPen(QPen(white(120), 1));
    const qreal half = sloganWidth / 2 + 18;
    p.drawLine(QPointF(kBackWidth / 2.0 - half - 60, sloganY + 0.5),
               QPointF(kBackWidth / 2.0 - half, sloganY + 0.5));
    p.drawLine(QPointF(kBackWidth / 2.0 + half, sloganY + 0.5),
               QPointF(kBackWidth / 2.0 + half + 60, sloganY + 0.5));

    // A hairline frame around the white part so the window stands out on a
    // light desktop: one pixel wide at 100 %, two at twice the size.
    const QColor frame(0xD6, 0xD6, 0xD6);
    const qreal whiteRows = kBackHeight - kBandBottom - 1;
    p.fillRect(QRectF(0, kBandBottom + 1, 1, whiteRows), frame);
    p.fillRect(QRectF(kBackWidth - 1, kBandBottom + 1, 1, whiteRows), frame);
    p.fillRect(QRectF(0, kBackHeight - 1, kBackWidth, 1), frame);
    p.end();
    return image;
}

// The product's icon: the logo on a red rounded square, drawn for a square of
// `side` pixels (one drawing at every size, so the window's icon, the task
// bar's and the program file's are the same picture).
QImage drawIcon(int side) {
    constexpr qreal kDesign = 128;  // the drawing's own square
    QImage image = transparentImage(side, side, 1);
    QPainter p;
    begin(p, &image, side / kDesign);
    const QRectF box(4, 4, 120, 120);
    drawLogo(p, box, redGradient(box), white(255));
    p.end();
    return image;
}

// Minimise: a white dash, on a translucent square when hovered or pressed.
QImage drawMinimise(int squareAlpha, qreal scale) {
    QImage image = transparentImage(30, 32, scale);
    QPainter p;
    begin(p, &image, scale);
    if (squareAlpha > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(white(squareAlpha));
        p.drawRoundedRect(QRectF(1, 2, 28, 28), 3, 3);
    }
    p.fillRect(QRectF(9, 16, 12, 1.6), white(255));
    p.end();
    return image;
}

// Close: a white cross, thin at rest and bold under the mouse.
QImage drawClose(qreal stroke, int squareAlpha, qreal scale) {
    QImage image = transparentImage(30, 30, scale);
    QPainter p;
    begin(p, &image, scale);
    if (squareAlpha > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(white(squareAlpha));
        p.drawRoundedRect(QRectF(1, 1, 28, 28), 3, 3);
    }
    p.setPen(QPen(white(255), stroke, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(10, 10), QPointF(20, 20));
    p.drawLine(QPointF(20, 10), QPointF(10, 20));
    p.end();
    return image;
}

QImage drawBox(const QColor &frame, const QColor &fill, const QColor &tick, qreal scale) {
    QImage image = transparentImage(14, 14, scale);
    QPainter p;
    begin(p, &image, scale);
    p.setPen(QPen(frame, 1));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(0.5, 0.5, 13, 13), 2, 2);
    if (tick.isValid()) {
        QPainterPath path;
        path.moveTo(3.2, 7.2);
        path.lineTo(5.9, 9.9);
        path.lineTo(10.9, 4.2);
        p.setPen(QPen(tick, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }
    p.end();
    return image;
}

bool save(const QDir &dir, const QString &name, const QImage &image) {
    const QString path = dir.filePath(name);
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// A picture drawn at 100 % and at twice the size, saved as NAME.png and
// NAME@2x.png (or under the twin name given).
template <typename Draw>
bool saveBoth(const QDir &dir, const QString &name, Draw draw, QString twinName = QString()) {
    if (twinName.isEmpty()) {
        twinName = name + QStringLiteral("@2x");
    }
    return save(dir, name + QStringLiteral(".png"), draw(1.0)) &&
           save(dir, twinName + QStringLiteral(".png"), draw(2.0));
}

// One icon image as Windows keeps it below 256 pixels: a 32-bit bottom-up
// bitmap (straight alpha) followed by its 1-bit transparency mask.
QByteArray bitmapIconImage(const QImage &picture) {
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    const int w = image.width();
    const int h = image.height();
    const int maskStride = (w + 31) / 32 * 4;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QDataStream out(&buffer);
    out.setByteOrder(QDataStream::LittleEndian);
    // BITMAPINFOHEADER: the height counts the colour rows and the mask rows.
    out << quint32(40) << qint32(w) << qint32(2 * h) << quint16(1) << quint16(32) << quint32(0)
        << quint32(w * h * 4 + maskStride * h) << qint32(0) << qint32(0) << quint32(0)
        << quint32(0);
    for (int y = h - 1; y >= 0; --y) {
        // Format_ARGB32 lies in memory as B, G, R, A on little-endian machines.
        out.writeRawData(reinterpret_cast<const char *>(image.constScanLine(y)), w * 4);
    }
    for (int y = h - 1; y >= 0; --y) {
        QByteArray row(maskStride, '\0');
        const QRgb *pixels = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            if (qAlpha(pixels[x]) == 0) {
                row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
            }
        }
        out.writeRawData(row.constData(), row.size());
    }
    return bytes;
}

// An .ico file holding the pictures: bitmaps below 256 pixels, PNG at 256.
QByteArray iconFile(const QList<QImage> &pictures) {
    QList<QByteArray> images;
    for (const QImage &picture : pictures) {
        if (picture.width() >= 256) {
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            picture.save(&buffer, "PNG");
            images << png;
        } else {
            images << bitmapIconImage(picture);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QDataStream out(&buffer);
    out.setByteOrder(QDataStream::LittleEndian);
    out << quint16(0) << quint16(1) << quint16(pictures.size());
    quint32 offset = 6 + 16 * quint32(pictures.size());
    for (int i = 0; i < pictures.size(); ++i) {
        const int side = pictures[i].width();
        const quint8 stored = side >= 256 ? 0 : quint8(side);  // 0 stands for 256
        out << stored << stored << quint8(0) << quint8(0) << quint16(1) << quint16(32)
            << quint32(images[i].size()) << offset;
        offset += quint32(images[i].size());
    }
    for (const QByteArray &image : images) {
        out.writeRawData(image.constData(), image.size());
    }
    return bytes;
}

bool saveIcon(const QDir &dir, const QString &name, const QList<QImage> &pictures) {
    QFile file(dir.filePath(name));
    const QByteArray bytes = iconFile(pictures);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char *argv[]) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!dir.exists()) {
        std::fprintf(stderr, "no such folder: %s\n", argv[1]);
        return 2;
    }

    const QColor grey(0xC4, 0xC4, 0xC4);
    const QColor paleFrame(0xD8, 0xD8, 0xD8);
    const QColor paleFill(0xF0, 0xF0, 0xF0);
    const QColor paleTick(0xBE, 0xBE, 0xBE);
    const auto box = [](QColor frame, QColor fill, QColor tick) {
        return [=](qreal s) { return drawBox(frame, fill, tick, s); };
    };
    bool ok =
        saveBoth(dir, "back", drawBack, "back-2x") &&
        saveBoth(dir, "00060[1120x800x8BPP]", drawBack) &&
        saveBoth(dir, "00069[256x256x8BPP]", [](qreal s) { return drawIcon(qRound(128 * s)); }) &&
        saveBoth(dir, "00034[30x32x1BPP]", [](qreal s) { return drawMinimise(0, s); }) &&
        saveBoth(dir, "00035[30x32x2BPP]", [](qreal s) { return drawMinimise(40, s); }) &&
        saveBoth(dir, "00036[30x32x2BPP]", [](qreal s) { return drawMinimise(72, s); }) &&
        saveBoth(dir, "00046[30x30x1BPP]", [](qreal s) { return drawClose(1.4, 0, s); }) &&
        saveBoth(dir, "00047[30x30x2BPP]", [](qreal s) { return drawClose(2.2, 0, s); }) &&
        saveBoth(dir, "00048[30x30x2BPP]", [](qreal s) { return drawClose(2.2, 40, s); }) &&
        saveBoth(dir, "box-normal-unchecked", box(grey, Qt::white, QColor())) &&
        saveBoth(dir, "box-normal-checked", box(kBrandRed, Qt::white, kBrandRed)) &&
        saveBoth(dir, "box-disabled-unchecked", box(paleFrame, paleFill, QColor())) &&
        saveBoth(dir, "box-disabled-checked", box(paleFrame, paleFill, paleTick)) &&
        saveBoth(dir, "box-hover", box(kBrandRed, Qt::white, QColor()));

    // The program's icon, and its pictures for the window (the same drawing).
    QList<QImage> icons;
    for (int side : {16, 20, 24, 32, 40, 48, 64, 256}) {
        icons << drawIcon(side);
        ok = ok && save(dir, QStringLiteral("logo-%1.png").arg(side), icons.last());
    }
    ok = ok && saveIcon(dir, "orvexa_setup.ico", icons);
    return ok ? 0 : 1;
}
