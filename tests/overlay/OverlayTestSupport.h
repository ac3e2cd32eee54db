// What the overlay tests share: a few events of the tests' day for the table, a counter of mouse
// presses, and the composed screen compared with the overlay's paint.
#pragma once

#include "news/NewsList.h"
#include "platform/DateTime.h"

#include <QEvent>
#include <QImage>
#include <QObject>
#include <QWidget>
#include <ostream>
#include <vector>

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

// Counts the mouse presses a widget receives while it is installed as the widget's event filter.
struct PressCounter : QObject
{
    int& Count;
    explicit PressCounter(int& count) : Count(count) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        Count += event->type() == QEvent::MouseButtonPress ? 1 : 0;
        return false;
    }
};

// The day the tests' clock stands on.
inline const TDateTime TestDay = EncodeDate(2026, 3, 5);

// Three USD events later on the test's day (so none is drawn as passed), one per impact.
inline NewsList TodaysNews()
{
    NewsList news;
    const TDateTime today = TestDay;
    const char* impacts[] = {"High", "Medium", "Low"};
    for (int i = 0; i < 3; ++i) {
        TNewsItem item;
        item.Impact = QString::fromLatin1(impacts[i]);
        item.NewsDate = today;
        item.NewsTime = EncodeTime(23, 50 + i, 0, 0);
        item.Country = QStringLiteral("USD");
        item.Title = QStringLiteral("Event number %1").arg(i + 1);
        item.Forecast = QStringLiteral("0.%1%").arg(i);
        item.Previous = QStringLiteral("0.%1%").arg(i + 1);
        news.Append(item);
    }
    return news;
}

// A see-through window as it paints itself: transparent where black would be, its text opaque. (A
// grab would give no alpha: the overlay paints every pixel itself, so Qt takes it for opaque.)
inline QImage PaintedWithAlpha(QWidget& window)
{
    QImage painted(window.size(), QImage::Format_ARGB32_Premultiplied);
    painted.fill(Qt::transparent);
    window.render(&painted, QPoint(), QRegion(), QWidget::RenderFlags());
    return painted.convertToFormat(QImage::Format_ARGB32);
}

// Compares the composed screen over a see-through window with its paint (same size): transparent
// pixels must show what lies beneath them (beneath(x, y), a 24-bit colour), opaque ones themselves;
// anti-aliased edges lie between the two. Gives the number of wrong pixels, and counts the text
// pixels seen.
template <class Beneath>
int WrongComposedPixelsOver(const QImage& screen, const QImage& painted, const Beneath& beneath,
                            int* textSeen = nullptr)
{
    int wrong = 0;
    for (int y = 0; y < painted.height(); ++y)
        for (int x = 0; x < painted.width(); ++x) {
            const QRgb mine = painted.pixel(x, y);
            const QRgb seen = screen.pixel(x, y) | 0xFF000000;
            if (qAlpha(mine) == 0)
                wrong += seen == (beneath(x, y) | 0xFF000000) ? 0 : 1;
            else if (qAlpha(mine) == 255)
                wrong += seen == (mine | 0xFF000000) ? 0 : 1;
            if (textSeen != nullptr && qAlpha(mine) == 255 && seen == mine)
                ++*textSeen;
        }
    return wrong;
}

// The same over a window of one colour.
inline int WrongComposedPixels(const QImage& screen, const QImage& painted, QRgb beneath,
                               int* textSeen = nullptr)
{
    return WrongComposedPixelsOver(
        screen, painted, [beneath](int, int) { return beneath; }, textSeen);
}
