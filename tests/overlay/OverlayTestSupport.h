// What the overlay tests share: a main window stand-in that answers the overlay's reads (its clock
// stands still) and records what the overlay announces, and a few events of that day for the table.
#pragma once

#include "overlay/MainWindowLink.h"
#include "overlay/TFormTransparent.h"
#include "platform/DateTime.h"
#include "settings/SharedValues.h"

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

class FakeMainWindow : public MainWindowLink
{
public:
    Selections CurrentSelections() const override { return Choices; }
    bool PauseFileEnabled() const override { return PauseFile; }
    TDateTime CurrentTime() const override { return Clock; }

    // Hears what the overlay announces and does what the main window does about it, in counts.
    void Listen(TFormTransparent& overlay)
    {
        QObject::connect(&overlay, &TFormTransparent::NewsShown,
                         [this] { MinimizeCalls += Minimize ? 1 : 0; });
        QObject::connect(&overlay, &TFormTransparent::FontSizeChanged, [this] { ++FontSizeChanges; });
        QObject::connect(&overlay, &TFormTransparent::Closed, [this] { ++AlarmTimerStops; });
        QObject::connect(&overlay, &TFormTransparent::FollowModeSet,
                         [this](bool on) { LockImages.push_back(on); });
    }

    Selections Choices;
    bool Minimize = false; // "Auto minimize"
    TDateTime Clock = TestDay + EncodeTime(12, 0, 0, 0);
    bool PauseFile = false;

    int MinimizeCalls = 0;
    int FontSizeChanges = 0;
    int AlarmTimerStops = 0;
    std::vector<bool> LockImages;
};

// Three USD events later on the test's day (so none is drawn as passed), one per impact.
inline std::unique_ptr<NewsList> TodaysNews()
{
    auto news = std::make_unique<NewsList>();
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
        news->Append(item);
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
// pixels must show the colour beneath, opaque ones themselves; anti-aliased edges lie between the
// two. Gives the number of wrong pixels, and counts the text pixels seen.
inline int WrongComposedPixels(const QImage& screen, const QImage& painted, QRgb beneath,
                               int* textSeen = nullptr)
{
    int wrong = 0;
    for (int y = 0; y < painted.height(); ++y)
        for (int x = 0; x < painted.width(); ++x) {
            const QRgb mine = painted.pixel(x, y);
            const QRgb seen = screen.pixel(x, y) | 0xFF000000;
            if (qAlpha(mine) == 0)
                wrong += seen == (beneath | 0xFF000000) ? 0 : 1;
            else if (qAlpha(mine) == 255)
                wrong += seen == (mine | 0xFF000000) ? 0 : 1;
            if (textSeen != nullptr && qAlpha(mine) == 255 && seen == mine)
                ++*textSeen;
        }
    return wrong;
}
