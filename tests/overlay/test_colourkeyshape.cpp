// The shape of a colour-keyed window: its non-black pixels as few rectangles.
#include "overlay/ColourKeyShape.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

inline void PrintTo(const QRect& r, std::ostream* out)
{
    *out << "QRect(" << r.x() << ", " << r.y() << ", " << r.width() << ", " << r.height() << ")";
}

namespace {

// "#" a pixel in the text's colour, "." black; each string one scanline.
QImage Picture(const std::vector<const char*>& lines, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(int(strlen(lines.front())), int(lines.size()), format);
    image.fill(Qt::black);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (lines[size_t(y)][x] == '#')
                image.setPixel(x, y, qRgb(0x20, 0xC0, 0x40));
    return image;
}

TEST(NonBlackRectangles, RunsThatScanlinesRepeatBecomeOneTallerRectangle)
{
    struct Case
    {
        const char* Name;
        std::vector<const char*> Lines;
        std::vector<QRect> Expected; // in the order of their bottom edges
    };
    const Case cases[] = {
        {"all black", {"....", "...."}, {}},
        {"a block", {".###.", ".###.", "....."}, {QRect(1, 0, 3, 2)}},
        {"a stem ending in a foot", {"#...", "#...", "####"}, {QRect(0, 0, 1, 2), QRect(0, 2, 4, 1)}},
        {"a run that splits", {"####", "##.#"}, {QRect(0, 0, 4, 1), QRect(0, 1, 2, 1), QRect(3, 1, 1, 1)}},
        {"two stems of a different length", {"#.#", "#.#", "#.."}, {QRect(2, 0, 1, 2), QRect(0, 0, 1, 3)}},
        {"a run that moves by one pixel is another run",
         {".##.", "..##"},
         {QRect(1, 0, 2, 1), QRect(2, 1, 2, 1)}},
        {"to the last column and the last scanline", {"..", ".#"}, {QRect(1, 1, 1, 1)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(NonBlackRectangles(Picture(c.Lines)), c.Expected);
    }
}

TEST(NonBlackRectangles, BlackIsBlackWhateverTheAlphaByte)
{
    QImage image = Picture({"#..#"}, QImage::Format_ARGB32_Premultiplied);
    image.setPixel(1, 0, 0x00000000); // transparent
    EXPECT_EQ(NonBlackRectangles(image), (std::vector<QRect>{QRect(0, 0, 1, 1), QRect(3, 0, 1, 1)}));
}

// Only the part asked counts (a window's buffer need not be the window's size), and its corner is
// the rectangles' origin; another format gives the same.
TEST(NonBlackRectangles, OnlyThePartAsked)
{
    const QImage buffer = Picture({"#....", ".##.#", ".##..", "....#"});
    EXPECT_EQ(NonBlackRectangles(buffer, QRect(1, 1, 3, 2)), (std::vector<QRect>{QRect(0, 0, 2, 2)}));
    EXPECT_EQ(NonBlackRectangles(buffer, QRect(0, 0, 4, 3)),
              (std::vector<QRect>{QRect(0, 0, 1, 1), QRect(1, 1, 2, 2)}));
    const QImage indexed = buffer.convertToFormat(QImage::Format_Indexed8);
    EXPECT_EQ(NonBlackRectangles(indexed, QRect(1, 1, 3, 2)), (std::vector<QRect>{QRect(0, 0, 2, 2)}));
}

// On a painted text: exactly the non-black pixels, each once, in fewer rectangles than the bands
// of a region.
TEST(NonBlackRectangles, CoverEachTextPixelOnce)
{
    QImage image(400, 60, QImage::Format_RGB32);
    image.fill(Qt::black);
    {
        QPainter painter(&image);
        QFont font(QStringLiteral("Liberation Sans"));
        font.setPixelSize(30);
        font.setStyleStrategy(QFont::NoAntialias);
        painter.setFont(font);
        painter.setPen(QColor(0xFF, 0xA0, 0x20));
        painter.drawText(QPoint(5, 40), QStringLiteral("Unemployment Claims 0.3%"));
    }
    const std::vector<QRect> rects = NonBlackRectangles(image);
    const QRegion pixels = NonBlackRegion(image);
    ASSERT_FALSE(pixels.isEmpty());
    EXPECT_TRUE(LogicalRegion(rects, 1.0).xored(pixels).isEmpty()) << "the same pixels";
    qint64 area = 0;
    for (const QRect& r : rects)
        area += qint64(r.width()) * r.height();
    qint64 pixelCount = 0;
    for (const QRect& r : pixels)
        pixelCount += qint64(r.width()) * r.height();
    EXPECT_EQ(area, pixelCount) << "no pixel in two rectangles";
    EXPECT_LT(rects.size(), size_t(pixels.rectCount()));
}

TEST(LogicalRegion, ScalesDevicePixelsToLogicalOnes)
{
    EXPECT_EQ(LogicalRegion({QRect(0, 0, 4, 2), QRect(4, 0, 2, 4)}, 2.0),
              QRegion(0, 0, 3, 1) + QRegion(2, 0, 1, 2));
}

} // namespace
