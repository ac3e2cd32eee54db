// Screenshots on a real X server, in the program's visual style: each page of the main window, and
// the overlay over another application's window, where the window beneath shows between the texts.
// The pictures land in the build's screenshots folder for a person to look at.
#include "app/StartUp.h"
#include "app/TApplication.h"
#include "mainwindow/MainWindowParts.h"
#include "mainwindow/TFormMain.h"
#include "overlay/TFormTransparent.h"
#include "settings/SharedValues.h"
#include "tests/support/FindChild.h"
#include "tests/support/XTestMain.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

const QString ShotDir = QStringLiteral(KALVORA_SCREENSHOT_DIR);

QImage GrabScreen()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

// Stands in for a trading terminal: a plain light window with a pattern of its own.
class OtherWindow : public QWidget
{
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0xF0, 0xF0, 0xE0));
        painter.setPen(QColor(0x40, 0x90, 0x40));
        for (int x = 0; x < width(); x += 40)
            painter.drawLine(x, 0, x + 200, height());
    }
};

class Screenshots : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Temp.isValid());
        QDir().mkpath(ShotDir);
        UseFolders(Shared, FixFolders(Temp.path(), QStringLiteral(KALVORA_RUNTIME_DIR "/kalvora")));
        TFormMainHooks hooks;
        hooks.Clock = [] { return EncodeDate(2026, 3, 5) + EncodeTime(9, 0, 0, 0); };
        Form = std::make_unique<TFormMain>(Shared, QStringLiteral("http://127.0.0.1:9/none.xml"), hooks);
        Overlay = std::make_unique<TFormTransparent>(Shared, *Form);
        Form->SetOverlay(Overlay.get());
        Form->move(600, 300);
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    }
    void TearDown() override
    {
        Overlay.reset();
        Form.reset();
    }

    QTemporaryDir Temp;
    SharedValues Shared;
    std::unique_ptr<TFormMain> Form;
    std::unique_ptr<TFormTransparent> Overlay;
};

TEST_F(Screenshots, EachPageOfTheMainWindow)
{
    const char* names[] = {"main-setting.png", "main-alarms.png", "main-pausefile.png", "main-about.png"};
    for (int page = 0; page < 4; ++page) {
        Child<QTabWidget>(Form.get(), "PageControl1")->setCurrentIndex(page);
        QTest::qWait(100);
        const QImage shot = Form->grab().toImage();
        ASSERT_TRUE(shot.save(ShotDir + QStringLiteral("/") + QLatin1String(names[page])));
        EXPECT_EQ(shot.size() / shot.devicePixelRatio(), QSize(656, 484));
    }
    // The colour panels keep their plain colours under the style sheet.
    Child<QTabWidget>(Form.get(), "PageControl1")->setCurrentIndex(0);
    QTest::qWait(50);
    const QImage setting = Form->grab().toImage();
    const QPoint high =
        Child<TColorPanel>(Form.get(), "pnlHighCol")
            ->mapTo(Form.get(), Child<TColorPanel>(Form.get(), "pnlHighCol")->rect().center());
    EXPECT_EQ(setting.pixelColor(high * setting.devicePixelRatio()), QColor(255, 0, 0));
}

TEST_F(Screenshots, OverlayOverAnotherWindowLetsItShowThrough)
{
    OtherWindow other;
    other.setWindowTitle(QStringLiteral("Terminal"));
    other.setGeometry(20, 20, 900, 400);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));

    Child<QPushButton>(Form.get(), "SpeedButton6")->click(); // the seven test items, soon after the clock
    Shared.Source = FeedSource::Local;
    Overlay->ShowNews();
    Overlay->show();
    Overlay->raise();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Overlay.get()));
    QTest::qWait(400);

    const QImage screen = GrabScreen();
    ASSERT_TRUE(screen.save(ShotDir + QStringLiteral("/overlay-over-window.png")));
    // The other window with the overlay's text over it, without the main window, for the
    // documentation.
    Form->hide();
    QTest::qWait(200);
    const QRect shown = other.frameGeometry().adjusted(-20, -20, 20, 20) & screen.rect();
    ASSERT_TRUE(GrabScreen().copy(shown).save(ShotDir + QStringLiteral("/overlay-over-window-part.png")));
    // Far right inside the overlay's rectangle, where no text is drawn: the window beneath shows.
    const QColor beneath = screen.pixelColor(880, 390);
    EXPECT_NE(beneath, QColor(Qt::black)) << "the key colour must not be painted";
    int statusPixels = 0;
    for (int y = 50; y < 80; ++y)
        for (int x = 50; x < 500; ++x)
            statusPixels += screen.pixelColor(x, y) == QColor(128, 128, 128);
    EXPECT_GT(statusPixels, 20) << "the status line is drawn opaque";
}

} // namespace

int main(int argc, char** argv)
{
    return RunXTests(argc, argv, {.Run = [](int& argc, char** argv) {
                         TApplication app(argc, argv);
                         ApplyVisualStyle(app, QString::fromLatin1(VisualStylePath), app.ShowError);
                         return RUN_ALL_TESTS();
                     }});
}
