// The overlay's table painted with a painter.
#include "overlay/NewsTableImage.h"

#include "desktop/Colours.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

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

} // namespace

TablePaint PaintNewsTable(QPainter& painter, QSize size, const NewsList& news, const Selections& selections,
                          const NewsLayoutInputs& inputs, TDateTime now, const TableText& text)
{
    const QColor background = text.Transparent ? QColor(Qt::transparent) : QColor(Qt::black);
    const QColor cellBackground = text.Transparent ? QColor(0, 0, 0, text.CellAlpha) : QColor(Qt::black);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(QRect(QPoint(0, 0), size), background);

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
    for (const DrawOp& op : paint.Layout.Ops) {
        // Each text cell is cleared behind its glyphs, so a text that runs on under the next column
        // is covered there by that column's cell rather than mixed with it.
        const QFontMetrics& fontMetrics = metrics.Of(op.Bold);
        const QRect cell(op.X, op.Y, fontMetrics.horizontalAdvance(op.Text), fontMetrics.height());
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        const QColor colour = ToQColor(op.Color);
        if (colour == QColor(Qt::black)) {
            painter.fillRect(cell, background);
            continue; // drawn in the key colour: nothing to see, nothing to click
        }
        painter.fillRect(cell, cellBackground);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setFont(op.Bold ? bold : regular);
        painter.setPen(colour);
        // The op gives the top-left corner of the text cell; Qt draws at the baseline.
        painter.drawText(QPoint(op.X, op.Y + fontMetrics.ascent()), op.Text);
        paint.Cells.push_back(cell);
    }
    return paint;
}
