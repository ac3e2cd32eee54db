// The main window's layouts on a real X server in the program's visual style: at the default font
// every control stands where the fixed design had it (FixedDesignGeometry.h); at larger fonts no
// control is clipped and the window grows; the window resizes down to its layouts' minimum.
#include "app/KalvoraApplication.h"
#include "app/StartUp.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/MainWindowParts.h"
#include "overlay/OverlayWindow.h"
#include "session/Session.h"
#include "settings/Folders.h"
#include "settings/SettingsModel.h"
#include "tests/mainwindow/FixedDesignGeometry.h"
#include "tests/support/FindChild.h"
#include "tests/support/XTestMain.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QSet>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

// How far an edge of a control may stand from where the fixed design had it.
constexpr int EdgeTolerance = 4;
// The fixed design's window, taller by the Alarms page's list of one-off alarms (new since that
// design); the pages' controls stand where they stood, the status bar lower by as much.
constexpr int OneOffAlarmsRoom = 62;
constexpr int FixedDesignStatusBarTop = 455;
constexpr QSize DesignedWindow(656, 484 + OneOffAlarmsRoom);

QString Describe(const QRect& rect)
{
    return QStringLiteral("(%1, %2) %3 x %4")
        .arg(rect.x())
        .arg(rect.y())
        .arg(rect.width())
        .arg(rect.height());
}

class Layouts : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(Temp.isValid()); }
    void TearDown() override
    {
        Form.reset();
        Overlay.reset();
        Run.reset();
        QApplication::setFont(MainWindowFont());
    }

    // A started and shown main window at the application font scaled by textScale.
    void Make(double textScale)
    {
        QFont font = MainWindowFont();
        font.setPointSizeF(font.pointSizeF() * textScale);
        QApplication::setFont(font);
        Paths = FixFolders(Temp.path(), QStringLiteral(KALVORA_RUNTIME_DIR "/kalvora"));
        SessionOptions options;
        options.FeedUrl = QStringLiteral("http://127.0.0.1:9/ff_calendar_thisweek.xml");
        options.DataFolder = Paths.DataFolder;
        Run = std::make_unique<Session>(options, Settings);
        Overlay = std::make_unique<OverlayWindow>(*Run, Paths);
        Form = std::make_unique<MainWindow>(*Run, *Overlay, Paths);
        Form->Start();
        Form->move(20, 20);
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    }

    // Opens page index and lets the layouts take the controls' new sizes.
    void Open(int index)
    {
        Child<QTabWidget>(Form.get(), "pages")->setCurrentIndex(index);
        Settle();
    }
    static void Settle()
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
    }
    int PageCount() const { return Child<QTabWidget>(Form.get(), "pages")->count(); }

    // Every control that is shown keeps what it shows inside its rectangle, stands inside its
    // parent and covers none of its named neighbours.
    void ExpectNothingClipped() const
    {
        for (const QWidget* widget : Form->findChildren<QWidget*>()) {
            if (!widget->isVisible())
                continue;
            const QString name = widget->objectName();
            SCOPED_TRACE(name.isEmpty() ? std::string(widget->metaObject()->className())
                                        : name.toStdString());
            const QRect place = widget->geometry();
            EXPECT_TRUE(widget->parentWidget()->rect().contains(place))
                << "outside its parent: " << Describe(place).toStdString() << " in "
                << Describe(widget->parentWidget()->rect()).toStdString();
            const QSize hint = widget->sizeHint();
            if (qobject_cast<const QLabel*>(widget) || qobject_cast<const QAbstractButton*>(widget) ||
                qobject_cast<const QGroupBox*>(widget) || qobject_cast<const QComboBox*>(widget)) {
                EXPECT_GE(place.width(), hint.width()) << "narrower than its text";
                EXPECT_GE(place.height(), hint.height()) << "lower than its text";
            }
            if (qobject_cast<const QLineEdit*>(widget)) {
                EXPECT_GE(place.height(), hint.height()) << "lower than its text";
            }
            if (const auto* list = qobject_cast<const QListWidget*>(widget)) {
                EXPECT_FALSE(list->verticalScrollBar()->isVisible()) << "not every entry is shown";
                EXPECT_LE(list->sizeHintForColumn(0), list->viewport()->width()) << "an entry is cut";
            }
            if (name.isEmpty() || name.startsWith(QLatin1String("qt_")))
                continue;
            for (const QObject* sibling : widget->parent()->children()) {
                const auto* other = qobject_cast<const QWidget*>(sibling);
                if (other == nullptr || other == widget || !other->isVisible() ||
                    other->objectName().isEmpty() || other->objectName().startsWith(QLatin1String("qt_")))
                    continue;
                EXPECT_FALSE(place.intersects(other->geometry()))
                    << "covers " << other->objectName().toStdString();
            }
        }
    }

    QTemporaryDir Temp;
    Folders Paths;
    SettingsModel Settings;
    std::unique_ptr<Session> Run;
    std::unique_ptr<OverlayWindow> Overlay;
    std::unique_ptr<MainWindow> Form;
};

TEST_F(Layouts, AtTheDefaultFontEachControlStandsWhereTheFixedDesignHadIt)
{
    Make(1.0);
    EXPECT_EQ(Form->size(), DesignedWindow);
    QSet<QString> compared;
    for (int index = 0; index < PageCount(); ++index) {
        Open(index);
        for (const DesignRect& design : FixedDesign) {
            const QWidget* widget = Form->findChild<QWidget*>(QLatin1String(design.Name));
            if (widget == nullptr || !widget->isVisible())
                continue; // on a page not shown
            SCOPED_TRACE(design.Name);
            compared.insert(QLatin1String(design.Name));
            QRect was(design.X, design.Y, design.Width, design.Height);
            if (was.top() >= FixedDesignStatusBarTop)
                was.translate(0, OneOffAlarmsRoom);
            else if (was.bottom() >= FixedDesignStatusBarTop - 2)
                was.setBottom(was.bottom() + OneOffAlarmsRoom);
            const QRect is(widget->mapTo(Form.get(), QPoint(0, 0)), widget->size());
            const std::string shift =
                "was " + Describe(was).toStdString() + ", is " + Describe(is).toStdString();
            EXPECT_LE(std::abs(is.left() - was.left()), EdgeTolerance) << shift;
            EXPECT_LE(std::abs(is.top() - was.top()), EdgeTolerance) << shift;
            EXPECT_LE(std::abs(is.right() - was.right()), EdgeTolerance) << shift;
            EXPECT_LE(std::abs(is.bottom() - was.bottom()), EdgeTolerance) << shift;
        }
    }
    for (const DesignRect& design : FixedDesign)
        EXPECT_TRUE(compared.contains(QLatin1String(design.Name))) << design.Name << " was never shown";
    EXPECT_EQ(Form->size(), DesignedWindow) << "a page built later changed the window";
    EXPECT_EQ(Form->minimumSize(), DesignedWindow) << "the layouts' least size is the designed one";
}

// The desktop's text larger by a quarter and by half (and as designed): every page shows all its
// texts whole, and the window is larger than designed where the text is larger.
class LargerText : public Layouts, public ::testing::WithParamInterface<double>
{
};

TEST_P(LargerText, ClipsNothingAndGrowsTheWindow)
{
    const double scale = GetParam();
    Make(scale);
    for (int index = 0; index < PageCount(); ++index) {
        SCOPED_TRACE(index);
        Open(index);
        ExpectNothingClipped();
    }
    if (scale > 1) {
        EXPECT_GT(Form->width(), DesignedWindow.width());
        EXPECT_GT(Form->height(), DesignedWindow.height());
    }
    EXPECT_EQ(Form->minimumSize(), Form->layout()->totalMinimumSize());
}

INSTANTIATE_TEST_SUITE_P(Scales, LargerText, ::testing::Values(1.0, 1.25, 1.5));

// The window resizes: larger, its controls keep their sizes and places from the top left (the
// buttons at the right stay at the right); smaller than the layouts' least size it does not get.
TEST_F(Layouts, TheWindowResizesDownToItsLayoutsMinimum)
{
    Make(1.0);
    EXPECT_LT(Form->minimumSize().width(), Form->maximumSize().width());
    EXPECT_LT(Form->minimumSize().height(), Form->maximumSize().height());
    const auto placeOf = [this](const char* name) {
        const QWidget* widget = Child<QWidget>(Form.get(), name);
        return QRect(widget->mapTo(Form.get(), QPoint(0, 0)), widget->size());
    };
    const QRect fetch = placeOf("fetchButton");
    const QRect save = placeOf("saveButton");
    const QRect list = placeOf("currencyList");

    Form->resize(DesignedWindow + QSize(200, 100));
    ASSERT_TRUE(QTest::qWaitFor([this] { return Form->size() == DesignedWindow + QSize(200, 100); }, 5000));
    Settle();
    EXPECT_EQ(placeOf("fetchButton"), fetch);
    EXPECT_EQ(placeOf("saveButton"), save.translated(200, 0));
    EXPECT_EQ(placeOf("currencyList"), list);
    const QWidget* status = Child<QWidget>(Form.get(), "statusBar");
    EXPECT_EQ(status->mapTo(Form.get(), QPoint(0, 0)).y() + status->height(), Form->height())
        << "the status bar stays at the bottom";
    ExpectNothingClipped();

    Form->resize(300, 200);
    ASSERT_TRUE(QTest::qWaitFor([this] { return Form->size() == DesignedWindow; }, 5000))
        << Form->width() << " x " << Form->height();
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
