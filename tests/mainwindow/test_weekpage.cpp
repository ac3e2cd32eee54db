// The Week page on Qt's offscreen platform, on a clock the test holds: its rows and countdown, the
// place and selection kept across a refetch, its keys and the event's actions, the export; and the
// page, the Alarms page's one-off alarms and the overlay's row menu in the main window.
#include "mainwindow/MainWindow.h"
#include "mainwindow/OneOffAlarmsSection.h"
#include "mainwindow/WeekPage.h"
#include "overlay/OverlayWindow.h"
#include "pausefile/WeekCalendarFile.h"
#include "tests/support/Files.h"
#include "tests/support/FindChild.h"
#include "tests/support/TestRun.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/ZoneGuard.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Thursday 5 March 2026, as TestRun's clock starts.
const TDateTime Thursday = EncodeDate(2026, 3, 5);

TNewsItem Event(const QString& title, const char* country, const char* impact, TDateTime moment)
{
    TNewsItem item;
    item.Title = title;
    item.Country = QString::fromLatin1(country);
    item.Impact = QString::fromLatin1(impact);
    item.NewsDate = DatePart(moment);
    item.NewsTime = TimePart(moment);
    item.Forecast = QStringLiteral("0.3%");
    item.Previous = QStringLiteral("0.1%");
    return item;
}

// A week of count events every hour from Monday 08:00, each named by its place: USD, every third one
// EUR.
NewsList Week(int count, int firstNumber = 0)
{
    NewsList week;
    for (int i = 0; i < count; ++i) {
        const TDateTime moment = Thursday - 3 + EncodeTime(8, 0, 0, 0) + (firstNumber + i) / 24.0;
        week.Append(Event(QStringLiteral("Event %1").arg(firstNumber + i), i % 3 == 2 ? "EUR" : "USD", "HIGH",
                          moment));
    }
    return week;
}

class WeekPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Run.Clock = Thursday + EncodeTime(12, 0, 0, 0);
        Run->TakeWeek(Week(30), FeedSource::Server);
        WeekPageHooks hooks;
        hooks.ExportFileChooser = [this](const QString& suggested) {
            Suggested = suggested;
            return ExportPath;
        };
        hooks.ChooseLead = [this](const QString& text, int suggested) -> std::optional<int> {
            Asked << QStringLiteral("%1 (%2)").arg(text).arg(suggested);
            return Lead;
        };
        hooks.ErrorReport = [this](const QString& message) { Errors << message; };
        Page = std::make_unique<WeekPage>(*Run, hooks);
        Page->resize(640, 360);
        Page->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Page.get()));
    }

    QTableView* Table() const { return Child<QTableView>(Page.get(), "weekTable"); }
    QString Text(int row, int column) const { return Table()->model()->index(row, column).data().toString(); }
    QString Title(int row) const { return Text(row, WeekTableModel::TitleColumn); }
    QString NextText() const { return Child<QLabel>(Page.get(), "weekNextLabel")->text(); }
    QString CurrentTitle() const { return Title(Table()->currentIndex().row()); }
    QString TopTitle() const { return Title(Table()->rowAt(0)); }

    void Key(Qt::Key key) { QTest::keyClick(Table(), key); }

    QTemporaryDir Folder;
    TestRun Run{Folder.path() + QLatin1Char('/')};
    std::unique_ptr<WeekPage> Page;
    QString ExportPath;
    QString Suggested;
    QStringList Asked;
    std::optional<int> Lead = 7;
    QStringList Errors;
};

TEST_F(WeekPageTest, ShowsTheWeeksRowsWithTheNextEventCountingDownByTheMinute)
{
    // 20 of the 30 events are USD (the selected currency): Monday 08:00 to Tuesday 13:00.
    ASSERT_EQ(Table()->model()->rowCount(), 20);
    EXPECT_EQ(Text(0, WeekTableModel::DayColumn), QStringLiteral("Mon 02.03."));
    EXPECT_EQ(Text(1, WeekTableModel::DayColumn), QString()) << "the day on its first row only";
    EXPECT_EQ(Text(0, WeekTableModel::ImpactColumn), QStringLiteral("High"));
    EXPECT_EQ(Text(0, WeekTableModel::ForecastColumn), QStringLiteral("0.3%"));
    EXPECT_EQ(Text(0, WeekTableModel::PreviousColumn), QStringLiteral("0.1%"));
    EXPECT_EQ(NextText(), QStringLiteral("No event ahead in this table")) << "all of them before Thursday";

    // The clock set back to Tuesday: the next event is marked, and its countdown follows each minute.
    Run.Clock = Thursday - 2 + EncodeTime(10, 18, 0, 0);
    Run->MinuteTick();
    EXPECT_EQ(NextText(), QStringLiteral("Next: Event 27 · USD · High · Tue 03.03. 11:00 · in 42 min"))
        << NextText().toStdString();
    Run.Clock += 2.0 / MinutesPerDay;
    Run->MinuteTick();
    EXPECT_TRUE(NextText().endsWith(QStringLiteral("in 40 min"))) << NextText().toStdString();
    const QAbstractItemModel* model = Table()->model();
    int marked = -1;
    for (int row = 0; row < model->rowCount(); ++row)
        if (model->index(row, WeekTableModel::TimeColumn).data().toString().startsWith(QStringLiteral("▸")))
            marked = row;
    ASSERT_GE(marked, 1);
    EXPECT_EQ(Title(marked), QStringLiteral("Event 27"));
    EXPECT_TRUE(model->index(marked, 0).data(Qt::FontRole).value<QFont>().bold());
    const QColor passed = model->index(marked - 1, 0).data(Qt::ForegroundRole).value<QColor>();
    const QColor ahead = model->index(marked, 0).data(Qt::ForegroundRole).value<QColor>();
    EXPECT_NE(passed, ahead) << "passed events greyed";

    // All events, and a filter on the title.
    Child<QRadioButton>(Page.get(), "weekAllButton")->setChecked(true);
    EXPECT_EQ(model->rowCount(), 30);
    Child<QLineEdit>(Page.get(), "weekFilterEdit")->setText(QStringLiteral("event 2"));
    EXPECT_EQ(model->rowCount(), 11) << "Event 2, 20 to 29";
    Child<QRadioButton>(Page.get(), "weekSelectedButton")->setChecked(true);
    EXPECT_EQ(model->rowCount(), 6) << "their USD ones";

    const QString source = Child<QLabel>(Page.get(), "weekSourceLabel")->text();
    EXPECT_TRUE(
        source.startsWith(QStringLiteral("Week of 01.03.2026, from the server on 05.03. at 12:00; times in")))
        << source.toStdString();
}

// A refetch (a fetch's end, the minute's tick) keeps the event selected and the event at the top of
// the view, wherever the new list puts them.
TEST_F(WeekPageTest, KeepsItsPlaceAndSelectionAcrossARefetch)
{
    Child<QRadioButton>(Page.get(), "weekAllButton")->setChecked(true);
    Table()->setCurrentIndex(Table()->model()->index(22, 2));
    Table()->verticalScrollBar()->setValue(15);
    ASSERT_EQ(CurrentTitle(), QStringLiteral("Event 22"));
    ASSERT_EQ(TopTitle(), QStringLiteral("Event 15"));

    // Three earlier events come first now, and one event is gone.
    NewsList refetched = Week(3, -3);
    for (TNewsItem& item : Week(30))
        if (item.Title != QLatin1String("Event 4"))
            refetched.Append(item);
    Run->TakeWeek(std::move(refetched), FeedSource::Server);
    EXPECT_EQ(Table()->model()->rowCount(), 32);
    EXPECT_EQ(CurrentTitle(), QStringLiteral("Event 22"));
    EXPECT_EQ(Table()->currentIndex().column(), 2);
    EXPECT_EQ(TopTitle(), QStringLiteral("Event 15"));
    Run->MinuteTick();
    EXPECT_EQ(CurrentTitle(), QStringLiteral("Event 22"));
    EXPECT_EQ(TopTitle(), QStringLiteral("Event 15"));
}

TEST_F(WeekPageTest, KeysMoveThroughTheEventsAndEnterOpensTheEventsActions)
{
    Table()->setFocus();
    Table()->setCurrentIndex(Table()->model()->index(3, 4));
    Key(Qt::Key_End);
    EXPECT_EQ(Table()->currentIndex().row(), 19);
    Key(Qt::Key_Home);
    EXPECT_EQ(Table()->currentIndex().row(), 0);
    EXPECT_EQ(Table()->currentIndex().column(), 4) << "Home goes to the first event, not the first column";
    Key(Qt::Key_Down);
    Key(Qt::Key_Down);
    EXPECT_EQ(Table()->currentIndex().row(), 2);
    Key(Qt::Key_PageDown);
    const int pageDown = Table()->currentIndex().row();
    EXPECT_GT(pageDown, 4);
    Key(Qt::Key_PageUp);
    EXPECT_LT(Table()->currentIndex().row(), pageDown);
    Key(Qt::Key_Home);
    Key(Qt::Key_Down);
    EXPECT_EQ(CurrentTitle(), QStringLiteral("Event 1"));

    // Enter: the menu, whose alarm asks the lead once (alarm 1's suggested) and sets the alarm.
    Run.Settings.Edit([](SettingValues& values) { values.Display.Alarm1LeadMinutes = 4; });
    Run.Clock = Thursday - 3; // Monday 00:00: the event is ahead
    Key(Qt::Key_Return);
    ASSERT_TRUE(
        WaitUntil([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }, 5000));
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QAction* alarm = menu->findChild<QAction*>(QStringLiteral("alarmMeAction"));
    ASSERT_NE(alarm, nullptr);
    EXPECT_EQ(alarm->text(), QStringLiteral("Alarm me 4 minutes before…"));
    alarm->trigger();
    menu->close();
    ASSERT_TRUE(WaitUntil([&] { return !Run->OneOffAlarmList().empty(); }, 5000));
    EXPECT_EQ(Asked, QStringList{QStringLiteral("Event 1 · USD · High · Mon 02.03. 09:00 (4)")});
    EXPECT_EQ(Run->OneOffAlarmList()[0].LeadMinutes, 7);
    EXPECT_EQ(Run->OneOffAlarmList()[0].Title, QStringLiteral("Event 1"));

    // Asked again, the menu offers to remove it; a cancelled question sets nothing.
    Lead.reset();
    Key(Qt::Key_Enter);
    ASSERT_TRUE(
        WaitUntil([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }, 5000));
    menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QAction* remove = menu->findChild<QAction*>(QStringLiteral("removeAlarmAction"));
    ASSERT_NE(remove, nullptr);
    remove->trigger();
    menu->close();
    EXPECT_TRUE(Run->OneOffAlarmList().empty());
}

TEST_F(WeekPageTest, ExportsTheRowsShownAsACalendarThatKeepsItsUids)
{
    Child<QLineEdit>(Page.get(), "weekFilterEdit")->setText(QStringLiteral("Event 1"));
    ASSERT_EQ(Table()->model()->rowCount(), 8) << "Event 1, 10, 12, 13, 15, 16, 18 and 19: the USD ones";
    ExportPath = Folder.filePath(QStringLiteral("week.ics"));
    Child<QPushButton>(Page.get(), "weekExportButton")->click();
    EXPECT_EQ(Suggested, Folder.filePath(QStringLiteral("kalvora-week.ics")));
    const QByteArray first = ReadFile(ExportPath);
    EXPECT_EQ(first.count("BEGIN:VEVENT"), 8);
    for (const TNewsItem& item : Run->News())
        EXPECT_EQ(first.contains(CalendarEventUid(item).toUtf8()),
                  item.Title.startsWith(QStringLiteral("Event 1")) && item.Country == QLatin1String("USD"))
            << item.Title.toStdString();

    // Exported again after a refetch: the same file, the same UIDs.
    Run.Clock += 1.0 / 24;
    Run->TakeWeek(Week(30), FeedSource::Server);
    Child<QPushButton>(Page.get(), "weekExportButton")->click();
    EXPECT_EQ(ReadFile(ExportPath), first);

    // A place that cannot be written is said; a cancel writes nothing.
    ExportPath = Folder.filePath(QStringLiteral("missing/week.ics"));
    Child<QPushButton>(Page.get(), "weekExportButton")->click();
    ASSERT_EQ(Errors.size(), 1);
    EXPECT_TRUE(Errors[0].contains(QStringLiteral("missing"))) << Errors[0].toStdString();
    ExportPath.clear();
    Child<QPushButton>(Page.get(), "weekExportButton")->click();
    EXPECT_EQ(Errors.size(), 1);
}

// In the main window: the tab beside Setting, built when first shown; the Alarms page lists the
// one-off alarms with a way to remove each; the overlay's row under the mouse offers the same menu.
TEST(WeekPageInMainWindow, IsBuiltWhenFirstShownAndListsTheOneOffAlarmsOnTheAlarmsPage)
{
    QTemporaryDir folder;
    TestRun run(folder.path() + QLatin1Char('/'));
    run.Clock = Thursday + EncodeTime(9, 0, 0, 0);
    NewsList week;
    week.Append(Event(QStringLiteral("CPI m/m"), "USD", "HIGH", Thursday + EncodeTime(13, 30, 0, 0)));
    week.Append(Event(QStringLiteral("Tankan"), "JPY", "LOW", Thursday + EncodeTime(14, 0, 0, 0)));
    week.Append(Event(QStringLiteral("GDP q/q"), "USD", "HIGH", Thursday + EncodeTime(15, 0, 0, 0)));
    run->TakeWeek(std::move(week), FeedSource::Server);
    OverlayWindow overlay(*run, run.Paths, OverlayWindowHooks{[](const QString&) {}});
    MainWindowHooks hooks;
    hooks.ChooseLead = [](const QString&, int) -> std::optional<int> { return 3; };
    MainWindow form(*run, overlay, run.Paths, hooks);
    auto* pages = Child<QTabWidget>(&form, "pages");
    EXPECT_EQ(pages->tabText(1), QStringLiteral("Week"));
    EXPECT_EQ(form.findChild<WeekPage*>(), nullptr) << "built at start";
    EXPECT_EQ(form.findChild<OneOffAlarmsSection*>(), nullptr) << "built at start";
    form.show();
    pages->setCurrentIndex(1);
    ASSERT_NE(form.findChild<WeekPage*>(), nullptr);
    EXPECT_EQ(Child<QTableView>(&form, "weekTable")->model()->rowCount(), 2);

    // A right click on the overlay's row of GDP q/q.
    overlay.ShowNews();
    overlay.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&overlay));
    overlay.grab(); // painted: the rows are known
    const QPoint row(60, 0);
    int y = 0;
    for (; y < overlay.height(); y += 2) {
        QContextMenuEvent probe(QContextMenuEvent::Mouse, QPoint(row.x(), y),
                                overlay.mapToGlobal(QPoint(row.x(), y)));
        bool asked = false;
        auto connection = QObject::connect(
            &overlay, &OverlayWindow::EventMenuRequested,
            [&](const TNewsItem& event, const QPoint&) { asked = event.Title == QLatin1String("GDP q/q"); });
        QApplication::sendEvent(&overlay, &probe);
        QObject::disconnect(connection);
        if (asked)
            break;
    }
    ASSERT_LT(y, overlay.height()) << "no row of GDP q/q";
    ASSERT_TRUE(
        WaitUntil([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }, 5000));
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    menu->findChild<QAction*>(QStringLiteral("alarmMeAction"))->trigger();
    menu->close();
    ASSERT_TRUE(WaitUntil([&] { return run->OneOffAlarmList().size() == 1; }, 5000));
    // One more from the tray-less way: the session itself, for a JPY low-impact event.
    run->SetOneOffAlarm(run->News().Item(1), 10);

    pages->setCurrentWidget(Child<QWidget>(&form, "alarmsPage"));
    auto* list = Child<QListWidget>(&form, "oneOffAlarmList");
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("Tankan · JPY · Low · Thu 05.03. 14:00 · 10 min before"));
    EXPECT_EQ(list->item(1)->text(),
              QStringLiteral("GDP q/q · USD · High · Thu 05.03. 15:00 · 3 min before"));
    EXPECT_TRUE(list->isVisible());
    list->setCurrentRow(0);
    Child<QPushButton>(&form, "removeOneOffAlarmButton")->click();
    ASSERT_EQ(run->OneOffAlarmList().size(), 1u);
    EXPECT_EQ(run->OneOffAlarmList()[0].Title, QStringLiteral("GDP q/q"));
    ASSERT_EQ(list->count(), 1);
}

} // namespace
