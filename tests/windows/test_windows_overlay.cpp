// The overlay's colour key on Windows' own window functions (run under Wine on an X server): Qt
// takes a hand-set WS_EX_LAYERED away again at its next flush, while the colour key made through
// the layer's MakeColourKeyed outlasts flushes and a hide and show.
#include "desktop/WindowSystem.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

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

// Repaints the window and lets Qt flush it to the screen.
void Flush(KeyedWindow& window)
{
    const int before = window.Paints;
    window.repaint();
    QElapsedTimer waited;
    waited.start();
    while ((window.Paints == before || waited.elapsed() < 200) && waited.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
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
    EXPECT_EQ(windows->OverlayTransparency(), WindowSystem::Transparency::ColourKey);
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

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
