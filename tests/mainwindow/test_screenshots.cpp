// Screenshots on a real X server, in the program's visual style: each page of the main window, and
// the overlay over another application's window, where the window beneath shows between the texts.
// The pictures land in the build's screenshots folder for a person to look at.
#include "app/KalvoraApplication.h"
#include "app/StartUp.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/MainWindowParts.h"
#include "overlay/OverlayWindow.h"
#include "session/Session.h"
#include "settings/Folders.h"
#include "settings/SettingsModel.h"
#include "tests/support/FindChild.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/XTestMain.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

const QString ShotDir = QStringLiteral(KALVORA_SCREENSHOT_DIR);
// The pictures' moment: a Thursday morning in the trading day.
const TDateTime ShotNow = EncodeDate(2026, 3, 5) + EncodeTime(14, 10, 0, 0);

// A week as the feed serves it, around ShotNow: the morning's releases have passed, the afternoon's
// and tomorrow's are to come. Times are given in local time and written in UTC, as the feed does.
std::string RealisticWeek()
{
    struct Release
    {
        int DayOffset;
        int Hour;
        int Minute;
        const char* Country;
        const char* Impact;
        const char* Title;
        const char* Forecast;
        const char* Previous;
    };
    const Release releases[] = {
        {0, 8, 0, "EUR", "Medium", "German Factory Orders m/m", "0.4%", "-0.6%"},
        {0, 10, 30, "GBP", "High", "BOE Gov Bailey Speaks", "", ""},
        {0, 11, 0, "EUR", "High", "ECB Monetary Policy Statement", "", ""},
        {0, 13, 30, "USD", "High", "Unemployment Claims", "221K", "219K"},
        {0, 13, 30, "USD", "Medium", "Prelim Nonfarm Productivity q/q", "1.2%", "2.2%"},
        {0, 14, 15, "EUR", "High", "ECB Press Conference", "", ""},
        {0, 15, 0, "USD", "High", "ISM Services PMI", "52.6", "53.4"},
        {0, 15, 30, "USD", "Medium", "Natural Gas Storage", "-96B", "-150B"},
        {0, 19, 0, "USD", "High", "FOMC Member Waller Speaks", "", ""},
        {1, 13, 30, "USD", "High", "Non-Farm Employment Change", "185K", "143K"},
        {1, 13, 30, "USD", "High", "Unemployment Rate", "4.1%", "4.0%"},
        {1, 13, 30, "USD", "Medium", "Average Hourly Earnings m/m", "0.3%", "0.5%"},
    };
    std::string body = "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<weeklyevents>\n";
    const DateParts day = DecodeDateTime(ShotNow);
    for (const Release& r : releases) {
        const QDateTime local(QDate(day.Year, day.Month, day.Day).addDays(r.DayOffset),
                              QTime(r.Hour, r.Minute), Qt::LocalTime);
        const QDateTime utc = local.toUTC();
        body += "<event><title>" + std::string(r.Title) + "</title><country>" + r.Country +
                "</country><date><![CDATA[" + utc.toString(QStringLiteral("MM-dd-yyyy")).toStdString() +
                "]]></date><time><![CDATA[" + utc.toString(QStringLiteral("h:mmap")).toLower().toStdString() +
                "]]></time><impact><![CDATA[" + r.Impact + "]]></impact><forecast><![CDATA[" + r.Forecast +
                "]]></forecast><previous><![CDATA[" + r.Previous + "]]></previous></event>\n";
    }
    return body + "</weeklyevents>\n";
}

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
        Paths = FixFolders(Temp.path(), QStringLiteral(KALVORA_RUNTIME_DIR "/kalvora"));
        Server.Server.Get("/ff_calendar_thisweek.xml",
                          [](const httplib::Request&, httplib::Response& response) {
                              response.set_content(RealisticWeek(), "text/xml");
                          });
        SessionOptions options;
        options.FeedUrl = Server.Url("/ff_calendar_thisweek.xml");
        options.DataFolder = Paths.DataFolder;
        options.Clock = [] { return ShotNow; };
        Run = std::make_unique<Session>(options, Settings);
        Overlay = std::make_unique<OverlayWindow>(*Run, Paths);
        Form = std::make_unique<MainWindow>(*Run, *Overlay, Paths);
        Form->move(600, 300);
        Form->Start();
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    }
    void TearDown() override
    {
        Form.reset();
        Overlay.reset();
        Run.reset();
    }

    QTemporaryDir Temp;
    Folders Paths;
    SettingsModel Settings;
    LocalHttpServer Server;
    std::unique_ptr<Session> Run;
    std::unique_ptr<OverlayWindow> Overlay;
    std::unique_ptr<MainWindow> Form;
};

TEST_F(Screenshots, EachPageOfTheMainWindow)
{
    const char* names[] = {"main-setting.png", "main-week.png", "main-alarms.png", "main-pausefile.png",
                           "main-about.png"};
    QSize firstSize;
    for (int page = 0; page < 5; ++page) {
        Child<QTabWidget>(Form.get(), "pages")->setCurrentIndex(page);
        // The page is built and laid out at once; grab() paints it there and then.
        QCoreApplication::sendPostedEvents();
        const QImage shot = Form->grab().toImage();
        ASSERT_TRUE(shot.save(ShotDir + QStringLiteral("/") + QLatin1String(names[page])));
        if (page == 0)
            firstSize = shot.size();
        EXPECT_EQ(shot.size(), firstSize) << "a page built later changed the window";
    }
    // The colour panels keep their plain colours under the style sheet.
    Child<QTabWidget>(Form.get(), "pages")->setCurrentIndex(0);
    RunPostedEvents();
    const QImage setting = Form->grab().toImage();
    const QPoint high =
        Child<ColourPanel>(Form.get(), "highColourPanel")
            ->mapTo(Form.get(), Child<ColourPanel>(Form.get(), "highColourPanel")->rect().center());
    EXPECT_EQ(setting.pixelColor(high * setting.devicePixelRatio()), QColor(255, 0, 0));
}

// The Week page with a fetched week, for the documentation: USD, EUR and GBP, the morning passed, the
// next release marked.
TEST_F(Screenshots, TheWeekPage)
{
    for (int currency : {5, 6})
        Child<QListWidget>(Form.get(), "currencyList")->item(currency)->setCheckState(Qt::Checked);
    Form->Fetch();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !Run->FetchRunning(); }, 20000));
    Overlay->hide();
    Child<QTabWidget>(Form.get(), "pages")->setCurrentIndex(1);
    auto* table = Child<QTableView>(Form.get(), "weekTable");
    ASSERT_EQ(table->model()->rowCount(), 12);
    table->setCurrentIndex(table->model()->index(3, 4));
    table->setFocus();
    RunPostedEvents();
    const QImage shot = Form->grab().toImage();
    ASSERT_TRUE(shot.save(ShotDir + QStringLiteral("/week-page.png")));
}

TEST_F(Screenshots, OverlayOverAnotherWindowLetsItShowThrough)
{
    OtherWindow other;
    other.setWindowTitle(QStringLiteral("Terminal"));
    other.setGeometry(20, 20, 900, 400);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));

    // A fetched week, as a trader has it: USD and EUR, today and tomorrow, the morning passed.
    Child<QListWidget>(Form.get(), "currencyList")->item(5)->setCheckState(Qt::Checked);
    Child<RadioGroup>(Form.get(), "periodGroup")->SetItemIndex(1);
    Settings.Edit([](SettingValues& values) {
        values.Display.OverlayLeft = 40;
        values.Display.OverlayTop = 40;
    });
    Form->Fetch();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !Run->FetchRunning() && Overlay->isVisible(); }, 20000));
    // The status line's time is the saved week's file time: the moment of the pictures.
    {
        QFile week(Paths.DataFolder + QStringLiteral("news.xml"));
        ASSERT_TRUE(week.open(QIODevice::ReadWrite));
        const DateParts p = DecodeDateTime(ShotNow - 5.0 / MinutesPerDay);
        week.setFileTime(QDateTime(QDate(p.Year, p.Month, p.Day), QTime(p.Hour, p.Minute)),
                         QFileDevice::FileModificationTime);
    }
    Overlay->ShowNews();
    Overlay->raise();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Overlay.get()));
    // Over the other window the screen shows the overlay's text, and the other window where the
    // overlay's paint is black.
    const QImage painted = Overlay->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage otherPainted = other.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect over = other.geometry() & Overlay->geometry();
    QImage screen;
    const auto wrongOverOther = [&] {
        int wrong = 0;
        for (int y = over.top(); y <= over.bottom(); ++y)
            for (int x = over.left(); x <= over.right(); ++x) {
                const QRgb mine = painted.pixel(QPoint(x, y) - Overlay->pos());
                const QRgb expected =
                    mine == qRgb(0, 0, 0) ? otherPainted.pixel(QPoint(x, y) - other.pos()) : mine;
                wrong += screen.pixel(x, y) == expected ? 0 : 1;
            }
        return wrong;
    };
    EXPECT_TRUE(WaitUntil([&] {
        screen = GrabScreen();
        return wrongOverOther() == 0;
    })) << wrongOverOther()
        << " wrong pixels over the other window";

    ASSERT_TRUE(screen.save(ShotDir + QStringLiteral("/overlay-over-window.png")));
    // The other window with the overlay's text over it, without the main window, for the
    // documentation.
    Form->hide();
    QGuiApplication::sync(); // unmapped, the server has drawn what it uncovered
    const QRect shown = other.frameGeometry().adjusted(-20, -20, 20, 20) & screen.rect();
    ASSERT_TRUE(GrabScreen().copy(shown).save(ShotDir + QStringLiteral("/overlay-over-window-part.png")));

    // The alarm's picture over the overlay, taken while its first flash is on the screen: its
    // non-black pixels drawn there.
    QImage alarm;
    Form->TestAlarm(1);
    auto* picture = Child<QLabel>(Overlay.get(), "ImageAlarm");
    ASSERT_TRUE(QTest::qWaitFor([&] { return picture->isVisible(); }, 5000));
    const QImage drawn = picture->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(WaitUntil([&] {
        const QImage now = GrabScreen();
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                if (drawn.pixel(x, y) != qRgb(0, 0, 0) &&
                    now.pixel(picture->pos() + QPoint(x, y)) != drawn.pixel(x, y))
                    return false;
        alarm = now.copy(shown);
        return picture->isVisible();
    })) << "the picture was not on the screen during its flash";
    ASSERT_TRUE(QTest::qWaitFor([this] { return Overlay->Presentation().Done(); }, 10000));
    ASSERT_FALSE(alarm.isNull());
    ASSERT_TRUE(alarm.save(ShotDir + QStringLiteral("/overlay-alarm-part.png")));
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
                         KalvoraApplication app(argc, argv);
                         ApplyVisualStyle(app, QString::fromLatin1(VisualStylePath), app.ShowError);
                         return RUN_ALL_TESTS();
                     }});
}
