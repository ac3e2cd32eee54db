// The overlay's table painted with a painter.
#include "overlay/NewsTableImage.h"

#include "desktop/Colours.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <vector>

namespace {

// The layout's text measurements, in the fonts the paint draws with, on the device it draws on.
class FontTextMetrics final : public TextMetrics
{
public:
    FontTextMetrics(const QFont& regular, const QFont& bold, QPaintDevice* device)
        : Regular(regular, device), Bold(bold, device)
    {
    }
    int TextWidth(const QString& text, bool bold) const override
    {
        return (bold ? Bold : Regular).horizontalAdvance(text);
    }
    int TextHeight(const QString&, bool bold) const override { return (bold ? Bold : Regular).height(); }
    const QFontMetrics& Of(bool bold) const { return bold ? Bold : Regular; }

private:
    QFontMetrics Regular;
    QFontMetrics Bold;
};

// The values of an 8-bit image within area, row by row, to be spread over their neighbours.
class AlphaArea
{
public:
    AlphaArea(const QImage& image, QRect area) : Width(area.width()), Height(area.height())
    {
        Values.resize(std::size_t(Width) * std::size_t(Height));
        for (int y = 0; y < Height; ++y)
            std::copy_n(image.constScanLine(area.top() + y) + area.left(), Width, Row(y));
    }

    uchar* Row(int y) { return Values.data() + std::size_t(y) * std::size_t(Width); }
    const uchar* Row(int y) const { return Values.data() + std::size_t(y) * std::size_t(Width); }

    // Every value becomes the largest within radius of it: across, then down (a square).
    void Grow(int radius)
    {
        std::vector<uchar> line(static_cast<std::size_t>(Width));
        for (int y = 0; y < Height; ++y) {
            uchar* row = Row(y);
            std::copy_n(row, Width, line.begin());
            for (int x = 0; x < Width; ++x)
                for (int k = std::max(0, x - radius); k <= std::min(Width - 1, x + radius); ++k)
                    row[x] = std::max(row[x], line[std::size_t(k)]);
        }
        const std::vector<uchar> before = Values;
        for (int y = 0; y < Height; ++y) {
            uchar* row = Row(y);
            for (int k = std::max(0, y - radius); k <= std::min(Height - 1, y + radius); ++k) {
                const uchar* other = before.data() + std::size_t(k) * std::size_t(Width);
                for (int x = 0; x < Width; ++x)
                    row[x] = std::max(row[x], other[x]);
            }
        }
    }

    // Every value becomes the mean of the square within radius of it (outside the area counts as 0),
    // by running sums across and then down.
    void Blur(int radius)
    {
        const int span = 2 * radius + 1;
        std::vector<int> across(Values.size());
        for (int y = 0; y < Height; ++y) {
            const uchar* row = Row(y);
            int* sums = across.data() + std::size_t(y) * std::size_t(Width);
            int sum = 0;
            for (int x = 0; x < std::min(radius, Width); ++x)
                sum += row[x];
            for (int x = 0; x < Width; ++x) {
                if (x + radius < Width)
                    sum += row[x + radius];
                if (x - radius - 1 >= 0)
                    sum -= row[x - radius - 1];
                sums[x] = sum;
            }
        }
        std::vector<int> column(static_cast<std::size_t>(Width), 0);
        const auto add = [&](int y, int sign) {
            const int* sums = across.data() + std::size_t(y) * std::size_t(Width);
            for (int x = 0; x < Width; ++x)
                column[std::size_t(x)] += sign * sums[x];
        };
        for (int y = 0; y < std::min(radius, Height); ++y)
            add(y, 1);
        for (int y = 0; y < Height; ++y) {
            if (y + radius < Height)
                add(y + radius, 1);
            if (y - radius - 1 >= 0)
                add(y - radius - 1, -1);
            uchar* row = Row(y);
            for (int x = 0; x < Width; ++x)
                row[x] = uchar(column[std::size_t(x)] / (span * span));
        }
    }

private:
    int Width;
    int Height;
    std::vector<uchar> Values;
};

// The halo under the texts over transparency, from their ink (the alpha of their glyphs, 8 bits):
// every pixel of ink grown by two pixels and softened by one, nearly opaque, where it meets every
// glyph's edge
// and keeps any text colour apart from a light window beneath; round it the ink grown by three and
// softened by two, faint. Black with that alpha, anti-aliased: an image of area's size.
QImage Halo(const QImage& ink, QRect area)
{
    const qreal ratio = ink.devicePixelRatio();
    const auto pixels = [ratio](qreal logical) { return std::max(1, qRound(logical * ratio)); };
    AlphaArea near(ink, area);
    // Every pixel a glyph touches counts whole: a thin stem's halo is as dark as a thick one's.
    for (int y = 0; y < area.height(); ++y) {
        uchar* row = near.Row(y);
        for (int x = 0; x < area.width(); ++x)
            row[x] = row[x] != 0 ? 255 : 0;
    }
    near.Grow(pixels(2));
    AlphaArea far = near;
    far.Grow(pixels(1));
    near.Blur(pixels(1));
    far.Blur(pixels(2));
    QImage halo(area.size(), QImage::Format_ARGB32_Premultiplied);
    halo.setDevicePixelRatio(ratio);
    for (int y = 0; y < area.height(); ++y) {
        const uchar* nearRow = near.Row(y);
        const uchar* farRow = far.Row(y);
        auto* out = reinterpret_cast<QRgb*>(halo.scanLine(y));
        for (int x = 0; x < area.width(); ++x) {
            // The dark part over the faint one.
            const int dark = nearRow[x] * 235 / 255;
            const int faint = farRow[x] * 80 / 255;
            out[x] = qRgba(0, 0, 0, dark + faint * (255 - dark) / 255);
        }
    }
    return halo;
}

// The contour under a text over black: its glyphs (aliased: whole pixels of one colour) drawn one
// pixel off in each of the eight directions, in the contour's near-black.
void DrawContour(QPainter& painter, const QFont& font, QPoint baseline, const QString& text)
{
    painter.save();
    painter.setFont(font);
    painter.setPen(ToQColor(ContourColor));
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (dx != 0 || dy != 0)
                painter.drawText(baseline + QPoint(dx, dy), text);
    painter.restore();
}

} // namespace

TablePaint PaintNewsTable(QPainter& painter, QSize size, const NewsList& news, const Selections& selections,
                          const NewsLayoutInputs& inputs, TDateTime now, const TableText& text)
{
    const QColor background = text.Transparent ? QColor(Qt::transparent) : QColor(Qt::black);
    const QColor cellBackground = text.Transparent ? QColor(0, 0, 0, text.CellAlpha) : QColor(Qt::black);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(QRect(QPoint(0, 0), size), background);

    const bool outline = inputs.Display.OutlineText;
    QFont regular(inputs.Display.NewsFontName);
    regular.setPointSize(std::max(1, inputs.Display.NewsFontSize));
    regular.setHintingPreference(text.Hinting);
    // Grey levels only: sub-pixel colours assume the colour beneath, which the key hides.
    regular.setStyleStrategy(text.Antialias ? QFont::NoSubpixelAntialias : QFont::NoAntialias);
    QFont bold = regular;
    bold.setBold(true);

    const FontTextMetrics metrics(regular, bold, painter.device());
    TablePaint paint{LayoutNews(news, selections, inputs, metrics, now), {}};
    painter.setRenderHint(QPainter::TextAntialiasing, text.Antialias);
    // Over transparency the outline is a halo worked out from the texts' ink, drawn in its own image
    // as the table is: each cell cleared, then its text.
    const bool halo = outline && text.Transparent;
    const qreal ratio = painter.device()->devicePixelRatioF();
    QImage ink;
    QPainter inkPainter;
    if (halo) {
        ink = QImage((QSizeF(size) * ratio).toSize(), QImage::Format_Alpha8);
        ink.setDevicePixelRatio(ratio);
        ink.fill(0);
        inkPainter.begin(&ink);
        inkPainter.setRenderHint(QPainter::TextAntialiasing, text.Antialias);
        inkPainter.setPen(Qt::black);
    }
    for (const DrawOp& op : paint.Layout.Ops) {
        // Each text cell is cleared behind its glyphs, so a text that runs on under the next column
        // is covered there by that column's cell rather than mixed with it.
        const QFontMetrics& fontMetrics = metrics.Of(op.Bold);
        const QRect cell(op.X, op.Y, fontMetrics.horizontalAdvance(op.Text), fontMetrics.height());
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        const QColor colour = ToQColor(op.Color);
        if (halo) {
            inkPainter.setCompositionMode(QPainter::CompositionMode_Source);
            inkPainter.fillRect(cell, Qt::transparent);
        }
        if (colour == QColor(Qt::black)) {
            painter.fillRect(cell, background);
            continue; // drawn in the key colour: nothing to see, nothing to click
        }
        painter.fillRect(cell, cellBackground);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        // The op gives the top-left corner of the text cell; Qt draws at the baseline.
        const QPoint baseline(op.X, op.Y + fontMetrics.ascent());
        const QFont& font = op.Bold ? bold : regular;
        if (outline && !text.Transparent)
            DrawContour(painter, font, baseline, op.Text);
        painter.setFont(font);
        painter.setPen(colour);
        painter.drawText(baseline, op.Text);
        if (halo) {
            inkPainter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            inkPainter.setFont(font);
            inkPainter.drawText(baseline, op.Text);
        }
        paint.Cells.push_back(cell);
    }
    if (halo && !paint.Cells.empty()) {
        inkPainter.end();
        // Where the cells are, with room for the halo's reach, in the images' pixels.
        QRect reach;
        for (const QRect& cell : paint.Cells)
            reach |= cell;
        const QRect area =
            QRect((QPointF(reach.topLeft()) * ratio).toPoint(), (QSizeF(reach.size()) * ratio).toSize())
                .adjusted(-8, -8, 8, 8) &
            ink.rect();
        // Beneath the table as painted: round the glyphs, and in the cells' barely visible black.
        painter.setCompositionMode(QPainter::CompositionMode_DestinationOver);
        painter.drawImage(QPointF(area.topLeft()) / ratio, Halo(ink, area));
    }
    return paint;
}
