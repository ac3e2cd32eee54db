// The overlay on Windows' own window functions (run under Wine on an X server): its per-pixel alpha,
// which Qt's flushes keep (no colour key set over it), at most as large as its screen; the colour
// key where per-pixel alpha is not to be had, which outlasts Qt's flushes and a hide and show; and
// follow mode's primitives, which find and watch the top-level window under the overlay's corner,
// not the control there.
#include "desktop/WindowSystem.h"
#include "overlay/OverlayWindow.h"
#include "tests/overlay/OverlayTestSupport.h"
#include "tests/support/TestRun.h"
#include "tests/support/WaitWithEvents.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

QStringList QtWarnings;

void RecordWarnings(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        QtWarnings.push_back(message);
}

// Counts the paints of a widget.
struct PaintCounter : QObject
{
    explicit PaintCounter(QWidget& widget) { widget.installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        Paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
    int Paints = 0;
};

// Waits until Qt has painted the widget (and flushed the paint to the window: it does so at once
// after the paint) at least once more than before.
bool PaintedAgain(const PaintCounter& counter, int before)
{
    return WaitWithEvents([&] { return counter.Paints > before; });
}

// Black with a white bar, as the overlay is black with text.
class KeyedWindow : public QWidget
{
public:
    KeyedWindow() : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
        setGeometry(100, 100, 240, 120);
    }
    int Paints = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        painter.fillRect(20, 40, 200, 20, Qt::white);
        ++Paints;
    }
};

HWND Handle(QWidget& widget)
{
    return reinterpret_cast<HWND>(widget.winId());
}

bool Layered(QWidget& widget)
{
    return (GetWindowLongPtrW(Handle(widget), GWL_EXSTYLE) & WS_EX_LAYERED) != 0;
}

// Repaints the window and lets Qt flush it to the screen (at once after the paint; a window not
// shown yet is painted when it is).
void Flush(KeyedWindow& window)
{
    const int before = window.Paints;
    window.repaint();
    EXPECT_TRUE(WaitWithEvents([&] { return window.Paints > before; }));
}

struct Attributes
{
    COLORREF Key = 0xFFFFFFFF;
    BYTE Alpha = 0;
    DWORD Flags = 0;
};

Attributes LayeredAttributes(QWidget& widget)
{
    Attributes a;
    GetLayeredWindowAttributes(Handle(widget), &a.Key, &a.Alpha, &a.Flags);
    return a;
}

void ExpectColourKeyed(QWidget& widget)
{
    ASSERT_TRUE(Layered(widget));
    const Attributes a = LayeredAttributes(widget);
    EXPECT_EQ(a.Flags & LWA_COLORKEY, DWORD(LWA_COLORKEY));
    EXPECT_EQ(a.Key, RGB(0, 0, 0));
    EXPECT_EQ(a.Alpha, 255) << "text pixels are fully opaque";
}

TEST(ColourKey, QtTakesAHandSetLayeredStyleAwayAtItsNextFlush)
{
    KeyedWindow window;
    const HWND hwnd = Handle(window);
    SetWindowLongPtrW(hwnd, GWL_EXSTYLE, GetWindowLongPtrW(hwnd, GWL_EXSTYLE) | WS_EX_LAYERED);
    SetLayeredWindowAttributes(hwnd, RGB(0, 0, 0), 255, LWA_COLORKEY);
    window.show();
    Flush(window);
    EXPECT_FALSE(Layered(window)) << "the reason MakeColourKeyed has Qt keep the window layered";
}

TEST(ColourKey, OutlastsFlushesAndAHideAndShow)
{
    const auto windows = WindowSystem::Open();
    KeyedWindow window;
    windows->MakeColourKeyed(window.winId());
    window.show();
    Flush(window);
    ExpectColourKeyed(window);
    for (int i = 0; i < 3; ++i)
        Flush(window);
    ExpectColourKeyed(window);
    window.hide();
    windows->MakeColourKeyed(window.winId()); // as the overlay's show does
    window.show();
    Flush(window);
    ExpectColourKeyed(window);
}

TEST(ColourKey, RaisedTopmostWithoutAnOwner)
{
    const auto windows = WindowSystem::Open();
    QWidget owner;
    owner.show();
    KeyedWindow window;
    windows->MakeColourKeyed(window.winId());
    window.show();
    windows->RaiseTopmost(window.winId());
    EXPECT_NE(GetWindowLongPtrW(Handle(window), GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
    EXPECT_EQ(GetWindow(Handle(window), GW_OWNER), nullptr);
    WindowSystem::Rect rect;
    ASSERT_TRUE(windows->GetWindowRect(window.winId(), rect));
    EXPECT_EQ(rect.Right - rect.Left, 240);
    EXPECT_TRUE(windows->IsWindow(window.winId()));
}

// The overlay itself, made see-through by per-pixel alpha: Qt hands its paint (text opaque, the
// cells at alpha 1, the rest 0) to UpdateLayeredWindowIndirect at each flush, which fails for good
// once a colour key has been set on the window: none is, through a repaint and a hide and show.
TEST(PerPixelAlpha, TheOverlayIsLayeredByItsAlphaWithNoColourKey)
{
    const auto windows = WindowSystem::Open();
    ASSERT_EQ(windows->OverlayTransparency(), WindowSystem::Transparency::Alpha) << "a screen of 32 bits";
    QtWarnings.clear();
    QTemporaryDir folder;
    TestRun run(folder.path() + QLatin1Char('/'));
    run->TakeWeek(TodaysNews(), FeedSource::Server);
    run.Settings.Edit([](SettingValues& values) {
        values.Display.OverlayLeft = 40;
        values.Display.OverlayTop = 30;
    });
    OverlayWindow overlay(*run, run.Paths);
    const PaintCounter counter(overlay);
    for (int show = 0; show < 2; ++show) {
        overlay.ShowNews();
        overlay.show();
        EXPECT_TRUE(PaintedAgain(counter, counter.Paints));
        ASSERT_EQ(overlay.WindowTransparency(), WindowSystem::Transparency::Alpha);
        EXPECT_TRUE(Layered(overlay));
        EXPECT_EQ(LayeredAttributes(overlay).Flags & LWA_COLORKEY, 0u) << "a colour key over the alpha";
        const int before = counter.Paints;
        overlay.Repaint();
        EXPECT_TRUE(PaintedAgain(counter, before));
        overlay.hide();
    }
    for (const QString& warning : QtWarnings)
        EXPECT_FALSE(warning.contains(QLatin1String("UpdateLayeredWindow"))) << warning.toStdString();
    // 1320 x 720 is the design; a screen's available area is the most.
    const QSize available = QGuiApplication::primaryScreen()->availableGeometry().size();
    EXPECT_EQ(overlay.size(), QSize(1320, 720).boundedTo(available));
}

// Follow mode's primitives: the window beneath the overlay's opaque corner, and a watch that hears
// the window move and go.
TEST(FollowPrimitives, FindTheWindowBeneathAndHearItMoveAndGo)
{
    const auto windows = WindowSystem::Open();
    auto* target = new QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint);
    target->setGeometry(400, 400, 300, 200);
    target->show();
    KeyedWindow overlay;
    overlay.setGeometry(420, 420, 240, 120);
    windows->MakeColourKeyed(overlay.winId());
    overlay.show();
    windows->RaiseTopmost(overlay.winId());
    Flush(overlay);

    // At the overlay's white bar (opaque): the overlay is passed over when it is to be ignored.
    const WindowSystem::WindowId beneath = windows->WindowFromPoint(460, 470, {overlay.winId()});
    EXPECT_EQ(beneath, target->winId());

    int moved = 0;
    int gone = 0;
    const auto watch = windows->Watch(
        target->winId(), [&moved] { ++moved; }, [&gone] { ++gone; });
    ASSERT_NE(watch, nullptr);
    EXPECT_TRUE(windows->IsShown(target->winId()));
    SetWindowPos(reinterpret_cast<HWND>(target->winId()), nullptr, 450, 430, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    QElapsedTimer waited;
    waited.start();
    while (moved == 0 && waited.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_GT(moved, 0);
    WindowSystem::Rect rect;
    ASSERT_TRUE(windows->GetWindowRect(target->winId(), rect));
    EXPECT_EQ(rect.Left, 450);
    EXPECT_EQ(rect.Top, 430);

    const WindowSystem::WindowId id = target->winId();
    delete target;
    waited.restart();
    while (gone == 0 && waited.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_GT(gone, 0);
    EXPECT_FALSE(windows->IsWindow(id));
}

// A control under the overlay's corner (an edit box in an application's window): follow mode locks
// onto the top-level window, which is what the user drags and what the move events come for.
TEST(FollowPrimitives, TheWindowUnderAControlIsItsTopLevelWindow)
{
    const auto windows = WindowSystem::Open();
    // Another application's window (not one of the program's own Qt windows), with its control.
    const HWND top = CreateWindowExW(0, L"STATIC", L"Chart", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 300, 300, 500,
                                     350, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(top, nullptr);
    const HWND edit = CreateWindowExW(0, L"EDIT", L"typed text", WS_CHILD | WS_VISIBLE | WS_BORDER, 0, 0, 480,
                                      300, top, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(edit, nullptr);
    const auto topLeft = [top] {
        RECT rect{};
        ::GetWindowRect(top, &rect);
        return QPoint(rect.left, rect.top);
    };
    POINT inEdit{40, 40};
    ClientToScreen(edit, &inEdit);
    ASSERT_TRUE(WaitWithEvents([&] { return ::WindowFromPoint(inEdit) == edit; }))
        << "the control is what the system finds there";

    QTemporaryDir folder;
    TestRun run(folder.path() + QLatin1Char('/'));
    run->TakeWeek(TodaysNews(), FeedSource::Server);
    run.Settings.Edit([&](SettingValues& values) {
        values.Display.OverlayLeft = int(inEdit.x);
        values.Display.OverlayTop = int(inEdit.y);
    });
    OverlayWindow overlay(*run, run.Paths);
    const PaintCounter counter(overlay);
    overlay.ShowNews();
    overlay.show();
    ASSERT_TRUE(PaintedAgain(counter, 0));
    // Under the overlay's corner, and beside the overlay where the control is what lies on top.
    EXPECT_EQ(windows->WindowFromPoint(inEdit.x, inEdit.y, {overlay.winId()}), WindowSystem::WindowId(top));
    EXPECT_EQ(windows->WindowFromPoint(inEdit.x - 20, inEdit.y + 100, {overlay.winId()}),
              WindowSystem::WindowId(top));

    overlay.ToggleFollow();
    ASSERT_TRUE(overlay.Follow().Following());
    EXPECT_EQ(overlay.Follow().TargetWindow(), WindowSystem::WindowId(top));
    const QPoint offset = overlay.pos() - topLeft();
    // The user drags the window: the overlay comes along.
    SetWindowPos(top, nullptr, 420, 380, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    QElapsedTimer waited;
    waited.start();
    while (overlay.pos() != topLeft() + offset && waited.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(overlay.pos(), topLeft() + offset);
    EXPECT_EQ(topLeft(), QPoint(420, 380));
    overlay.ToggleFollow();
    DestroyWindow(top);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    qInstallMessageHandler(RecordWarnings);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
