// The overlay's table painted into an image.
#include "overlay/NewsTableImage.h"

#include "desktop/Colours.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <algorithm>

namespace {

// The layout's text measurements, in the fonts the paint draws with, on the image it draws into.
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

private:
    QFontMetrics Regular;
    QFontMetrics Bold;
};

} // namespace

NewsLayout PaintNewsTable(QImage& image, QSize size, qreal ratio, const NewsList& news,
                          const Selections& selections, const NewsLayoutInputs& inputs, TDateTime now)
{
    if (image.size() != size * ratio || image.devicePixelRatio() != ratio) {
        image = QImage(size * ratio, QImage::Format_RGB32);
        image.setDevicePixelRatio(ratio);
    }
    image.fill(Qt::black);

    QFont regular(inputs.Display.NewsFontName);
    regular.setPointSize(std::max(1, inputs.Display.NewsFontSize));
    // No glyph edge may be blended toward the key colour.
    regular.setStyleStrategy(QFont::NoAntialias);
    QFont bold = regular;
    bold.setBold(true);

    QPainter painter(&image);
    const FontTextMetrics metrics(regular, bold, &image);
    NewsLayout layout = LayoutNews(news, selections, inputs, metrics, now);

    const QFontMetrics regularMetrics(regular, &image);
    const QFontMetrics boldMetrics(bold, &image);
    // Each text cell is filled with the key colour behind its glyphs, so a text that runs on under
    // the next column is covered there by that column's cell rather than mixed with it.
    painter.setBackgroundMode(Qt::OpaqueMode);
    painter.setBackground(QColor(0, 0, 0));
    for (const DrawOp& op : layout.Ops) {
        painter.setFont(op.Bold ? bold : regular);
        painter.setPen(ToQColor(op.Color));
        // The op gives the top-left corner of the text cell; Qt draws at the baseline.
        const int ascent = (op.Bold ? boldMetrics : regularMetrics).ascent();
        painter.drawText(QPoint(op.X, op.Y + ascent), op.Text);
    }
    return layout;
}
