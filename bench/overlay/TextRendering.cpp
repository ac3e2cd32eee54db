// What the text's rendering does to the bare overlay's shape and to how the text looks: the table of a
// week shown as a trader would (bench/support/ShownWeek.h) painted over black with each choice of
// hinting and anti-aliasing, and with the outline's contour. For each it prints the text pixels, the
// rectangles of the shape as a region of bands (what a bare X server holds and clips with: its cost per move
// grows with their square) and as runs merged across scanlines (what the program sends), and with --pictures
// FOLDER writes each table over a light and a dark window beneath, as a bare X server would show it. Needs no
// X server.
//
//   text_rendering [--events N] [--pictures FOLDER]
#include "bench/support/ShownWeek.h"
#include "news/DisplaySettings.h"
#include "overlay/ColourKeyShape.h"
#include "overlay/NewsTableImage.h"
#include "tests/overlay/OverlayTestSupport.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <cstring>

namespace {

struct Choice
{
    const char* Name;
    TableText Text;
    bool Outline = false;
};

const Choice Choices[] = {
    {"aliased, hinting as the desktop says", {false, false, QFont::PreferDefaultHinting}},
    {"aliased, no hinting", {false, false, QFont::PreferNoHinting}},
    {"aliased, vertical hinting", {false, false, QFont::PreferVerticalHinting}},
    {"aliased, full hinting", {false, false, QFont::PreferFullHinting}},
    {"anti-aliased over black, hinting as the desktop says", {false, true, QFont::PreferDefaultHinting}},
    {"anti-aliased over black, full hinting", {false, true, QFont::PreferFullHinting}},
    {"aliased, full hinting, one-pixel contour (the program's)", KeyedText, true},
};

// A window beneath: a chart's light or dark background with grid lines.
QImage Beneath(QSize size, bool light)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(light ? QColor(0xF4, 0xF4, 0xEC) : QColor(0x10, 0x14, 0x1C));
    QPainter painter(&image);
    painter.setPen(light ? QColor(0xC8, 0xD0, 0xD8) : QColor(0x30, 0x38, 0x48));
    for (int x = 0; x < size.width(); x += 40)
        painter.drawLine(x, 0, x, size.height());
    for (int y = 0; y < size.height(); y += 40)
        painter.drawLine(0, y, size.width(), y);
    return image;
}

// The table as a bare X server shows it over beneath: its non-black pixels, and beneath elsewhere;
// the top-left part of it, enlarged twice without smoothing so that single pixels can be seen.
QImage Shown(const QImage& table, QImage beneath)
{
    for (int y = 0; y < table.height(); ++y)
        for (int x = 0; x < table.width(); ++x)
            if ((table.pixel(x, y) & 0xFFFFFF) != 0)
                beneath.setPixel(x, y, table.pixel(x, y));
    return beneath.copy(0, 0, 560, 150).scaled(1120, 300, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

} // namespace

int main(int argc, char** argv)
{
    int events = 80;
    QString folder;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--events") == 0)
            events = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--pictures") == 0)
            folder = QString::fromLocal8Bit(argv[i + 1]);
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const DisplaySettings display;
    const NewsList news = MergedWeek(events, QDate(2026, 3, 5));
    const QSize size(1320, 720);
    std::printf("a week of %d events, %s %d pt\n", events, qPrintable(display.NewsFontName),
                display.NewsFontSize);
    std::printf("%-55s %8s %14s %14s\n", "text", "pixels", "bands' rects", "merged rects");
    int index = 0;
    for (const Choice& choice : Choices) {
        DisplaySettings outlined = display;
        outlined.OutlineText = choice.Outline;
        const NewsLayoutInputs inputs{outlined,
                                      QStringLiteral("News last updated: 05.03.2026 11:58 - Server"), 720};
        QImage table(size, QImage::Format_RGB32);
        {
            QPainter painter(&table);
            PaintNewsTable(painter, size, news, EverythingYesterdayToTomorrow(), inputs,
                           TestDay + EncodeTime(12, 0, 0, 0), choice.Text);
        }
        const QRegion bands = NonBlackRegion(table);
        qint64 pixels = 0;
        for (const QRect& r : bands)
            pixels += qint64(r.width()) * r.height();
        std::printf("%-55s %8lld %14d %14zu\n", choice.Name, static_cast<long long>(pixels),
                    bands.rectCount(), NonBlackRectangles(table).size());
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            ++index;
            Shown(table, Beneath(size, true))
                .save(QStringLiteral("%1/text-%2-light.png").arg(folder).arg(index));
            Shown(table, Beneath(size, false))
                .save(QStringLiteral("%1/text-%2-dark.png").arg(folder).arg(index));
        }
    }
    return 0;
}
