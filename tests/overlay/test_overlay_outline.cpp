// The outlined text over real windows, on an X server of its own: bare (the shape, a one-pixel
// contour in near-black) and under a compositing manager (picom: a soft translucent halo). Over a
// white window, a light chart and a dark, busy chart, every row's text keeps a contrast of at least
// 3:1 with what is seen just outside its glyphs. The pictures are kept for the README.
//
// How the contrast is measured: the table is painted once more without the outline over
// transparency, in the same font and layout, which gives each text's own pixels (its ink: alpha
// above 0). The pixels just outside the glyphs' edges are those that are not ink but touch the ink
// of that text on a side. Each is read from the screen, and its WCAG contrast with the text's colour
// is (L1 + 0.05) / (L2 + 0.05) of the two relative luminances (sRGB linearised, 0.2126 R + 0.7152 G
// + 0.0722 B).
#include "overlay/OverlayWindow.h"

#include "OverlayTestSupport.h"
#include "desktop/Colours.h"
#include "overlay/NewsTableImage.h"
#include "tests/support/DesktopProgram.h"
#include "tests/support/TestRun.h"
#include "tests/support/XClient.h"
#include "tests/support/XTestMain.h"

#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

namespace {

using WindowSystem::Transparency;

const QRect Beneath(40, 40, 1500, 800);
constexpr QPoint InsideBeneath(30, 30);

// Two events passed this morning (drawn in the silver of passed rows), four to come, one of each
// impact and a second high one.
NewsList DayOfEvents()
{
    struct Event
    {
        int Hour, Minute;
        const char* Impact;
        const char* Country;
        const char* Title;
    };
    const Event events[] = {
        {8, 30, "High", "USD", "Non-Farm Employment Change"},
        {10, 0, "Medium", "EUR", "German Ifo Business Climate"},
        {13, 30, "High", "USD", "CPI m/m"},
        {14, 0, "Medium", "GBP", "BOE Gov Bailey Speaks"},
        {15, 0, "Low", "CAD", "Building Permits m/m"},
        {16, 30, "High", "USD", "Crude Oil Inventories"},
    };
    NewsList news;
    for (const Event& e : events) {
        TNewsItem item;
        item.Impact = QString::fromLatin1(e.Impact);
        item.NewsDate = TestDay;
        item.NewsTime = EncodeTime(e.Hour, e.Minute, 0, 0);
        item.Country = QString::fromLatin1(e.Country);
        item.Title = QString::fromLatin1(e.Title);
        item.Forecast = QStringLiteral("0.3%");
        item.Previous = QStringLiteral("-0.1%");
        news.Append(item);
    }
    return news;
}

// A chart window's picture: a background, a grid and a few hundred candles of a random walk behind
// the table, rising ones green and falling ones red, with their wicks, and a moving average.
QImage Chart(QSize size, bool light)
{
    QImage chart(size, QImage::Format_RGB32);
    chart.fill(light ? QColor(0xFF, 0xFF, 0xFF) : QColor(0x13, 0x17, 0x22));
    QPainter painter(&chart);
    painter.setPen(light ? QColor(0xE0, 0xE3, 0xEB) : QColor(0x2A, 0x2E, 0x39));
    for (int x = 0; x < size.width(); x += 60)
        painter.drawLine(x, 0, x, size.height());
    for (int y = 0; y < size.height(); y += 45)
        painter.drawLine(0, y, size.width(), y);
    // The prices wander behind the table's rows.
    QRandomGenerator random(20260305);
    double price = 120;
    std::vector<QPointF> average;
    double sum = 0;
    std::vector<double> closes;
    for (int x = 4; x < size.width(); x += 7) {
        const double open = price;
        price = std::clamp(price + random.bounded(40.0) - 20.0, 40.0, 260.0);
        const double high = std::min(open, price) - random.bounded(25.0);
        const double low = std::max(open, price) + random.bounded(25.0);
        const QColor colour = price < open ? QColor(0x26, 0xA6, 0x9A) : QColor(0xEF, 0x53, 0x50);
        painter.setPen(colour);
        painter.drawLine(QPointF(x + 2.5, high), QPointF(x + 2.5, low));
        painter.fillRect(QRectF(x, std::min(open, price), 5, std::max(1.0, std::abs(price - open))), colour);
        closes.push_back(price);
        sum += price;
        if (closes.size() > 20)
            sum -= closes[closes.size() - 21];
        average.emplace_back(x + 2.5, sum / double(std::min<size_t>(closes.size(), 20)));
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(light ? QColor(0x29, 0x62, 0xFF) : QColor(0xFF, 0xEB, 0x3B), 2));
    painter.drawPolyline(average.data(), int(average.size()));
    return chart;
}

double Luminance(QRgb colour)
{
    const auto linear = [](int channel) {
        const double c = channel / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(qRed(colour)) + 0.7152 * linear(qGreen(colour)) + 0.0722 * linear(qBlue(colour));
}

double Contrast(QRgb a, QRgb b)
{
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// One row of the table as measured: its top, how many pixels just outside its glyphs' edges were
// read, and how many of them contrast 3:1 or more with their text's colour.
struct RowContrast
{
    int Top = 0;
    int Edge = 0;
    int Kept = 0;
    double Share() const { return Edge == 0 ? 0.0 : double(Kept) / Edge; }
};

class OutlinedText : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Run->TakeWeek(DayOfEvents(), FeedSource::Server);
        Run.Settings.Edit([](SettingValues& values) {
            values.Selected.Countries.fill(true);
            values.Selected.Impact.fill(true);
            values.Display.OverlayLeft = Beneath.x() + InsideBeneath.x();
            values.Display.OverlayTop = Beneath.y() + InsideBeneath.y();
        });
    }

    // Waits until the screen shows the overlay's paint over the window of picture at corner: its
    // see-through pixels (black in a shape, transparent with alpha) the picture, the others
    // themselves.
    bool ScreenShows(const QImage& picture, QPoint corner)
    {
        QImage painted = PaintedWithAlpha(Overlay);
        if (Overlay.WindowTransparency() != Transparency::Alpha) {
            painted = Overlay.grab().toImage().convertToFormat(QImage::Format_ARGB32);
            for (int y = 0; y < painted.height(); ++y)
                for (int x = 0; x < painted.width(); ++x)
                    if ((painted.pixel(x, y) & 0xFFFFFF) == 0)
                        painted.setPixel(x, y, 0);
        }
        const QPoint inPicture = Overlay.pos() - corner;
        return WaitUntil(
            [&] {
                const QImage screen = Other.Grab(QRect(Overlay.pos(), Overlay.size()));
                return WrongComposedPixelsOver(screen, painted, [&](int x, int y) {
                           return picture.pixel(inPicture + QPoint(x, y));
                       }) == 0;
            },
            3000);
    }

    // Shows the overlay over a window of picture and measures each row's contrast; saves the screen
    // as name.
    std::vector<RowContrast> Measure(const QImage& picture, const char* name)
    {
        const xcb_window_t beneath = Other.CreatePictureWindow(Beneath, picture);
        Overlay.ShowNews();
        Overlay.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&Overlay));
        Overlay.MoveTo(Other.Origin(beneath) + InsideBeneath);
        Overlay.raise();
        EXPECT_TRUE(ScreenShows(picture.convertToFormat(QImage::Format_RGB32), Other.Origin(beneath)))
            << "the overlay over the picture is not on the screen";
        const QRect area(Overlay.pos(), QSize(900, 260));
        const QImage screen = Other.Grab(QRect(Overlay.pos(), Overlay.size()));
        Other.Grab(area).save(QString::fromLatin1(name));

        // The texts' own pixels, painted as the overlay paints them but without the outline.
        const bool alpha = Overlay.WindowTransparency() == Transparency::Alpha;
        TableText text = alpha ? TransparentText : KeyedText;
        text.Transparent = true;
        text.CellAlpha = 0;
        DisplaySettings display = Run.Settings.Display();
        display.OutlineText = false;
        QImage ink(Overlay.size(), QImage::Format_ARGB32_Premultiplied);
        ink.fill(Qt::transparent);
        QPainter painter(&ink);
        const TablePaint paint = PaintNewsTable(
            painter, Overlay.size(), Run->News(), Run.Settings.Selected(),
            NewsLayoutInputs{display, Overlay.StatusLine(), Overlay.height()}, Run->Now(), text);
        painter.end();
        const auto inked = [&](int x, int y) {
            return x >= 0 && y >= 0 && x < ink.width() && y < ink.height() && qAlpha(ink.pixel(x, y)) > 0;
        };

        std::map<int, RowContrast> rows;
        size_t cell = 0;
        for (const DrawOp& op : paint.Layout.Ops) {
            const QColor colour = ToQColor(op.Color);
            if (colour == QColor(Qt::black))
                continue;
            const QRect own = paint.Cells[cell++].adjusted(-1, -1, 1, 1);
            RowContrast& row = rows[op.Y];
            row.Top = op.Y;
            const QRect around = own.adjusted(-1, -1, 1, 1) & QRect(QPoint(0, 0), ink.size());
            for (int y = around.top(); y <= around.bottom(); ++y)
                for (int x = around.left(); x <= around.right(); ++x) {
                    if (inked(x, y))
                        continue;
                    bool edge = false;
                    for (const QPoint side : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)})
                        edge =
                            edge || (own.contains(QPoint(x, y) + side) && inked(x + side.x(), y + side.y()));
                    if (!edge)
                        continue;
                    ++row.Edge;
                    row.Kept += Contrast(colour.rgb(), screen.pixel(x, y)) >= 3.0 ? 1 : 0;
                }
        }
        Overlay.hide();
        Other.Destroy(beneath);
        std::vector<RowContrast> measured;
        for (const auto& [top, row] : rows)
            measured.push_back(row);
        return measured;
    }

    void ExpectReadable(const char* path)
    {
        struct Case
        {
            const char* Name;
            QImage Picture;
            const char* File;
        };
        const Case cases[] = {
            {"over a white window", Chart(Beneath.size(), true).copy(0, 0, 1, 1).scaled(Beneath.size()),
             "white"},
            {"over a light chart", Chart(Beneath.size(), true), "light-chart"},
            {"over a dark, busy chart", Chart(Beneath.size(), false), "dark-chart"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.Name);
            const QByteArray file = QByteArray("overlay-outline-") + path + "-" + c.File + ".png";
            const std::vector<RowContrast> rows = Measure(c.Picture, file.constData());
            EXPECT_GE(rows.size(), 8u) << "the status line, the titles and six rows";
            for (const RowContrast& row : rows) {
                std::printf("%s %s row %d: %d edge pixels, %.1f %% at 3:1\n", path, c.File, row.Top, row.Edge,
                            100 * row.Share());
                EXPECT_GT(row.Edge, 100) << "row at " << row.Top;
                EXPECT_GE(row.Share(), 0.95) << "row at " << row.Top;
            }
        }
    }

    QTemporaryDir Folder;
    XClient Other;
    TestRun Run{Folder.path() + QLatin1Char('/')};
    OverlayWindow Overlay{*Run, Run.Paths, OverlayWindowHooks{[](const QString& text) {
                              ADD_FAILURE() << text.toStdString();
                          }}};
};

TEST_F(OutlinedText, EveryRowIsReadableOnABareServer)
{
    ExpectReadable("bare");
    EXPECT_EQ(Overlay.WindowTransparency(), Transparency::Shape);
}

TEST_F(OutlinedText, EveryRowIsReadableUnderACompositingManager)
{
    const DesktopProgram compositor(DesktopProgram::Kind::Compositor);
    if (!compositor.IsRunning())
        GTEST_SKIP() << "picom is not installed";
    ExpectReadable("composited");
    EXPECT_EQ(Overlay.WindowTransparency(), Transparency::Alpha);
}

} // namespace

int main(int argc, char** argv)
{
    return RunXTests(argc, argv);
}
