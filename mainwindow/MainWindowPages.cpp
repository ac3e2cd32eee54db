// The main window's controls at their places (design pixels at 144 per inch, shown at two thirds):
// the toolbar, the pages "Setting", "Alarms", "Pause file" and "About", the status bar; and the
// connection of each control to its handler.
#include "mainwindow/MainWindow.h"

#include "BuildSettings.h"
#include "desktop/Pictures.h"
#include "mainwindow/MainWindowParts.h"
#include "news/Selections.h"
#include "settings/SettingsModel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QToolButton>
#include <array>

static void InitIconResources()
{
    Q_INIT_RESOURCE(mainwindow); // resources of a static library are registered by hand
}

namespace {

constexpr int ClientWidth = 984;
constexpr int ClientHeight = 726;
constexpr int ToolbarHeight = 74;
constexpr int StatusBarHeight = 43;

// Gives a control its name and its design bounds; a missing width or height is the control's own.
template <class W> W* Place(W* widget, const char* name, int left, int top, int width = -1, int height = -1)
{
    widget->setObjectName(QString::fromLatin1(name));
    widget->ensurePolished();
    const QSize hint = widget->sizeHint();
    widget->setGeometry(Scaled(left), Scaled(top), width < 0 ? hint.width() : Scaled(width),
                        height < 0 ? hint.height() : Scaled(height));
    return widget;
}

QLabel* MakeLabel(QWidget* page, const char* name, int left, int top, const QString& text)
{
    return Place(new QLabel(text, page), name, left, top);
}

QCheckBox* MakeCheckBox(QWidget* page, const char* name, int left, int top, const QString& caption,
                        int width = -1, int height = -1)
{
    return Place(new QCheckBox(caption, page), name, left, top, width, height);
}

QFrame* MakeBevel(QWidget* page, const char* name, int left, int top, int width, int height)
{
    auto* bevel = Place(new QFrame(page), name, left, top, width, height);
    bevel->setFrameShape(QFrame::Box);
    bevel->setFrameShadow(QFrame::Sunken);
    bevel->setProperty("bevel", true); // the visual style draws frames by this mark
    bevel->lower();
    return bevel;
}

QListWidget* MakeCheckList(QWidget* page, const char* name, int left, int top, int width, int height,
                           const QStringList& entries)
{
    auto* list = Place(new QListWidget(page), name, left, top, width, height);
    for (const QString& entry : entries) {
        auto* item = new QListWidgetItem(entry, list);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    return list;
}

QComboBox* MakeList(QWidget* page, const char* name, int left, int top, int width, const QStringList& entries)
{
    auto* list = new QComboBox(page);
    list->addItems(entries);
    list->setCurrentIndex(-1);
    return Place(list, name, left, top, width);
}

QStringList Numbers(int from, int to, int step)
{
    QStringList texts;
    for (int n = from; n <= to; n += step)
        texts << QString::number(n);
    return texts;
}

QWidget* AddPage(QTabWidget* pages, const char* name, const QString& caption)
{
    auto* page = new QWidget(pages);
    page->setObjectName(QString::fromLatin1(name));
    pages->addTab(page, caption);
    return page;
}

} // namespace

void MainWindow::BuildWindow()
{
    InitIconResources();
    setObjectName(QStringLiteral("mainWindow"));
    setAttribute(Qt::WA_StyledBackground);
    setWindowTitle(QStringLiteral("Kalvora"));
    // Single fixed border: system menu and minimise only.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(Scaled(ClientWidth), Scaled(ClientHeight));
    setFont(MainWindowFont());

    BuildToolbar();
    Pages = Place(new QTabWidget(this), "pages", 0, ToolbarHeight, ClientWidth,
                  ClientHeight - ToolbarHeight - StatusBarHeight);
    BuildSettingPage();
    BuildAlarmsPage();
    BuildPauseFilePage();
    BuildAboutPage();
    BuildStatusBar();
}

void MainWindow::BuildToolbar()
{
    Toolbar = Place(new QWidget(this), "toolbar", 0, 0, ClientWidth, ToolbarHeight);
    Toolbar->setAttribute(Qt::WA_StyledBackground);
    QFont toolbarFont = font();
    toolbarFont.setPixelSize(Scaled(24));
    const auto button = [&](const char* name, int left, const char* picture, const char* hint) {
        auto* speedButton = Place(new QToolButton(Toolbar), name, left, 5, 70, 64);
        speedButton->setAutoRaise(true);
        speedButton->setFont(toolbarFont);
        speedButton->setIcon(ToolbarPicture(picture));
        speedButton->setIconSize(QSize(Scaled(50), Scaled(50)));
        speedButton->setToolTip(QString::fromUtf8(hint));
        return speedButton;
    };
    FetchButton = button("fetchButton", 8, "Fetch",
                         "Open the news window to display the latest news items.\n"
                         "Downloads this week's calendar from the feed (or shows the saved week).");
    RefreshButton =
        button("refreshButton", 83, "Refresh", "Refresh the news items color and redraw the canvas.");
    CloseOverlayButton = button("closeOverlayButton", 159, "Close", "Close the news window.");
    LockButton = button("lockButton", 825, "Unlock",
                        "Lock/unlock the news window to follow the underlying application at its current "
                        "position.");
    SaveButton = button("saveButton", 904, "Save", "Save all settings now.");
}

void MainWindow::BuildSettingPage()
{
    SettingPage = AddPage(Pages, "settingPage", QStringLiteral("Setting"));
    QWidget* page = SettingPage;

    AutoMinimizeBox = MakeCheckBox(page, "autoMinimizeBox", 24, 27, QStringLiteral("Auto minimize"), 194, 26);
    AutoMinimizeBox->setToolTip(
        QStringLiteral("Auto minimize ensures that only the news window stays open automatically."));
    AutostartBox = MakeCheckBox(page, "autostartBox", 24, 62, QStringLiteral("Autostart"), 170, 25);
    AutostartBox->setToolTip(
        QStringLiteral("Autostart automatically fetches the news on startup and opens the news window."));
    // Bound to its setting here, both ways: the box shows the model, a click edits it.
    QCheckBox* outlineBox =
        MakeCheckBox(page, "outlineTextBox", 24, 92, QStringLiteral("Outline text"), 170, 25);
    outlineBox->setToolTip(
        QStringLiteral("A dark outline round the news text keeps it readable over any chart."));
    const auto showOutline = [this, outlineBox] {
        const QSignalBlocker quiet(outlineBox);
        outlineBox->setChecked(Settings.Values().Display.OutlineText);
    };
    showOutline();
    connect(&Settings, &SettingsModel::Changed, outlineBox, showOutline);
    connect(outlineBox, &QCheckBox::toggled, this, [this](bool on) {
        Settings.Edit([on](SettingValues& values) { values.Display.OutlineText = on; });
    });
    SaveOnExitBox =
        MakeCheckBox(page, "saveOnExitBox", 24, 122, QStringLiteral("Save settings on exit"), 218, 25);
    SaveOnExitBox->setToolTip(
        QStringLiteral("Save on exit saves all settings when the application is closed."));

    MakeLabel(page, "transparencyNote", 20, 170, QStringLiteral("Black text will be transparent."));
    struct PanelRow
    {
        ColourPanel** Panel;
        const char* Name;
        int Top, Height;
        const char* LabelName;
        int LabelTop;
        const char* Caption;
        bool Hint;
    };
    const std::array<PanelRow, 6> rows{{
        // Swatches of one size at an even pitch, with a gap between them.
        {&HighColourPanel, "highColourPanel", 192, 42, "highColourCaption", 204, "Color High impact news",
         true},
        {&MediumColourPanel, "mediumColourPanel", 240, 42, "mediumColourCaption", 251,
         "Color Medium impact news", true},
        {&LowColourPanel, "lowColourPanel", 288, 42, "lowColourCaption", 300, "Color Low impact news", true},
        {&OldColourPanel, "oldColourPanel", 336, 42, "oldColourCaption", 347, "Color Old news", true},
        {&StatusColourPanel, "statusColourPanel", 384, 42, "statusColourCaption", 392, "Color status header",
         true},
        {&ColumnTitleColourPanel, "columnTitleColourPanel", 432, 42, "columnTitleColourCaption", 444,
         "Color column header", false},
    }};
    for (const PanelRow& row : rows) {
        *row.Panel = Place(new ColourPanel(page), row.Name, 20, row.Top, 51, row.Height);
        if (row.Hint)
            (*row.Panel)->setToolTip(QStringLiteral("Click to change color"));
        // The colour chooser's title, and what a screen reader says.
        (*row.Panel)->setAccessibleName(QString::fromUtf8(row.Caption));
        QLabel* label = MakeLabel(page, row.LabelName, 80, row.LabelTop, QString::fromUtf8(row.Caption));
        // Each caption stands at the middle of its swatch.
        label->move(label->x(), (*row.Panel)->geometry().center().y() - label->height() / 2);
    }

    PeriodGroup = Place(new RadioGroup(QStringLiteral("Show"),
                                       {QStringLiteral("Today"), QStringLiteral("Today and tomorrow"),
                                        QStringLiteral("Yesterday, today and tomorrow")},
                                       page),
                        "periodGroup", 312, 27, 310, 142);
    PeriodGroup->setToolTip(
        QStringLiteral("Select the period during which the news items will be displayed."));

    MakeLabel(page, "columnsCaption", 327, 179, QStringLiteral("Select fields to display"));
    MakeBevel(page, "columnsFrame", 312, 213, 310, 245);
    ShowColumnTitlesBox =
        MakeCheckBox(page, "showColumnTitlesBox", 338, 227, QStringLiteral("Show column titles"));
    ShowImpactBox = MakeCheckBox(page, "showImpactBox", 338, 263, QStringLiteral("Show Impact field"));
    ShowDateBox = MakeCheckBox(page, "showDateBox", 338, 299, QStringLiteral("Show Date field"));
    ShowCurrencyBox = MakeCheckBox(page, "showCurrencyBox", 338, 335, QStringLiteral("Show Currency field"));
    ShowForecastBox = MakeCheckBox(page, "showForecastBox", 338, 371, QStringLiteral("Show Forecast field"));
    ShowPreviousBox = MakeCheckBox(page, "showPreviousBox", 338, 407, QStringLiteral("Show Previous field"));

    MakeLabel(page, "impactCaption", 632, 24, QStringLiteral("Filter Impact"));
    ImpactList = MakeCheckList(
        page, "impactList", 632, 72, 265, 96,
        {QStringLiteral("High impact"), QStringLiteral("Medium impact"), QStringLiteral("Low impact")});
    MakeLabel(page, "currencyCaption", 632, 179, QStringLiteral("Filter Currency"));
    QStringList codes;
    for (const char* code : CurrencyCodes)
        codes << QString::fromLatin1(code);
    CurrencyList = MakeCheckList(page, "currencyList", 632, 218, 265, 240, codes);
    CurrencyList->setToolTip(QStringLiteral("Select the currencies to be included in the news items"));

    MakeLabel(page, "fontCaption", 24, 494, QStringLiteral("News font"));
    FontList = MakeList(page, "fontList", 24, 528, 278, {});
    MakeLabel(page, "fontSizeCaption", 311, 494, QStringLiteral("Font size"));
    FontSizeList = MakeList(page, "fontSizeList", 311, 530, 133, Numbers(6, 35, 1));
    MakeLabel(page, "columnSpaceCaption", 455, 495, QStringLiteral("Column space"));
    ColumnSpaceList = MakeList(page, "columnSpaceList", 455, 530, 121, Numbers(5, 50, 5));
    MakeLabel(page, "rowSpaceCaption", 600, 494, QStringLiteral("Row space"));
    RowSpaceList = MakeList(page, "rowSpaceList", 600, 530, 122, Numbers(4, 30, 1));
    MakeLabel(page, "dateFormatCaption", 732, 494, QStringLiteral("Display date format"));
    DateFormatList =
        MakeList(page, "dateFormatList", 732, 528, 218,
                 {QStringLiteral("DD.MM.YYYY"), QStringLiteral("MM.DD.YYYY"), QStringLiteral("YYYY-MM-DD"),
                  QStringLiteral("DD.MM"), QStringLiteral("MM.DD"), QStringLiteral("DD")});
}

void MainWindow::BuildAlarmsPage()
{
    AlarmsPage = AddPage(Pages, "alarmsPage", QStringLiteral("Alarms"));
    QWidget* page = AlarmsPage;

    MakeLabel(
        page, "alarmsNote", 233, 5,
        QStringLiteral(
            "If the alarm is enabled, it scan the news every 15 seconds and trigger the alarms if needed."));
    MakeLabel(page, "alarm1Caption", 48, 48, QStringLiteral("Alarm 1"));
    MakeBevel(page, "alarm1Frame", 24, 72, 923, 182);
    MakeLabel(page, "alarm1LeadCaption", 240, 98, QStringLiteral("Minutes before news"));
    Alarm1Box = MakeCheckBox(page, "alarm1Box", 48, 134, QStringLiteral("Enable alarm 1"));
    Alarm1LeadList = MakeList(page, "alarm1LeadList", 240, 131, 156, Numbers(1, 10, 1));
    Alarm1VisualBox = MakeCheckBox(page, "alarm1VisualBox", 485, 131, QStringLiteral("Visual alarm"));
    Alarm1SoundBox = MakeCheckBox(page, "alarm1SoundBox", 485, 167, QStringLiteral("Sound alarm"));
    Alarm1HighBox = MakeCheckBox(page, "alarm1HighBox", 672, 131, QStringLiteral("Alert High impact news"));
    Alarm1MediumBox =
        MakeCheckBox(page, "alarm1MediumBox", 672, 167, QStringLiteral("Alert Medium impact news"));
    Alarm1LowBox = MakeCheckBox(page, "alarm1LowBox", 672, 203, QStringLiteral("Alert Low impact news"));

    MakeLabel(page, "alarm2Caption", 48, 263, QStringLiteral("Alarm 2"));
    MakeBevel(page, "alarm2Frame", 24, 287, 923, 181);
    MakeLabel(page, "alarm2LeadCaption", 240, 314, QStringLiteral("Minutes before news"));
    Alarm2Box = MakeCheckBox(page, "alarm2Box", 48, 348, QStringLiteral("Enable alarm 2"));
    Alarm2LeadList = MakeList(page, "alarm2LeadList", 240, 348, 156, Numbers(2, 20, 1));
    Alarm2VisualBox = MakeCheckBox(page, "alarm2VisualBox", 485, 344, QStringLiteral("Visual alarm"));
    Alarm2SoundBox = MakeCheckBox(page, "alarm2SoundBox", 485, 380, QStringLiteral("Sound alarm"));
    Alarm2HighBox = MakeCheckBox(page, "alarm2HighBox", 672, 344, QStringLiteral("Alert High impact news"));
    Alarm2MediumBox =
        MakeCheckBox(page, "alarm2MediumBox", 672, 380, QStringLiteral("Alert Medium impact news"));
    Alarm2LowBox = MakeCheckBox(page, "alarm2LowBox", 672, 416, QStringLiteral("Alert Low impact news"));
    KeepAlarmsBox = MakeCheckBox(page, "keepAlarmsBox", 48, 510,
                                 QStringLiteral("Keep alarms while the overlay is hidden"), 470, 26);
    KeepAlarmsBox->setToolTip(QStringLiteral("The alarms are checked also while the news window is hidden; a "
                                             "due alarm shows its picture and plays its sound on its own."));

    const auto testButton = [&](const char* name, int top, int height, const QString& caption,
                                const char* picture) {
        auto* button = Place(new QToolButton(page), name, 0, top, 195, height);
        button->setText(caption);
        button->setIcon(ToolbarPicture(picture));
        button->setIconSize(QSize(Scaled(50), Scaled(50)));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        return button;
    };
    TestAlarm1Button = testButton("testAlarm1Button", 494, 59, QStringLiteral("Test alarm 1"), "Alarmclock1");
    TestAlarm1Button->move(Scaled(538), TestAlarm1Button->y());
    TestAlarm2Button = testButton("testAlarm2Button", 494, 57, QStringLiteral("Test alarm 2"), "Alarmclock2");
    TestAlarm2Button->move(Scaled(743), TestAlarm2Button->y());

    // Diagnostic commands kept off screen.
    AddTestNewsButton =
        Place(new QPushButton(QStringLiteral("Add news"), page), "addTestNewsButton", 5, 491, 168, 60);
    AddTestNewsButton->setVisible(false);
    ScanAlarmsButton =
        Place(new QPushButton(QStringLiteral("Test alarm"), page), "scanAlarmsButton", 183, 491, 132, 60);
    ScanAlarmsButton->setVisible(false);
}

void MainWindow::BuildPauseFilePage()
{
    PauseFilePage = AddPage(Pages, "pauseFilePage", QStringLiteral("Pause file"));
    QWidget* page = PauseFilePage;

    MakeLabel(page, "pauseFileNote", 32, 36,
              QStringLiteral("This section is to generate pause files for trading bots."));
    MakeLabel(page, "pauseFileNote2", 32, 59,
              QStringLiteral("If you are not using a bot then disregard these settings."));
    PauseFileBox =
        MakeCheckBox(page, "pauseFileBox", 32, 120, QStringLiteral("Generate pause file"), 341, 26);
    MakeLabel(page, "pauseFileCaption", 32, 192, QStringLiteral("Pause file"));
    PauseFilePathEdit = Place(new QLineEdit(page), "pauseFilePathEdit", 32, 216, 621, 33);
    ChoosePauseFileButton =
        Place(new QPushButton(QStringLiteral("..."), page), "choosePauseFileButton", 663, 216, 35, 33);
}

void MainWindow::BuildAboutPage()
{
    AboutPage = AddPage(Pages, "aboutPage", QStringLiteral("About"));
    QWidget* page = AboutPage;

    Emblem = Place(new QLabel(page), "emblem", 24, 36, 158, 158);
    Emblem->setAlignment(Qt::AlignCenter);
    // The emblem is decoded and scaled when the page is first opened, not at every start.
    connect(Pages, &QTabWidget::currentChanged, Emblem, [this](int index) {
        if (Pages->widget(index) == AboutPage && Emblem->pixmap().isNull())
            Emblem->setPixmap(BuiltInPicture(QStringLiteral(":/mainwindow/icons/Emblem.png"))
                                  .scaled(Emblem->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    });

    MakeBevel(page, "authorFrame", 192, 36, 710, 146);
    MakeLabel(page, "authorCaption", 216, 48, QStringLiteral("Kalvora developed by:"));
    MakeLabel(page, "authorName", 216, 83, QStringLiteral("The Kalvora developers"));
    QLabel* site = MakeLabel(page, "websiteLink", 216, 119,
                             QStringLiteral("<a href=\"https://kalvora.org/\">https://kalvora.org/</a>"));
    site->setOpenExternalLinks(true);
    MakeBevel(page, "storyFrame", 192, 191, 710, 147);
    MakeLabel(page, "storyLine1", 216, 216,
              QStringLiteral("Kalvora is a personal project developed for my own use"));
    MakeLabel(page, "storyLine2", 216, 251,
              QStringLiteral("to stay updated with the latest news in real time."));
    MakeLabel(page, "storyLine3", 216, 287,
              QStringLiteral("After refining it, I decided to share it with the community."));
    QLabel* donation = MakeLabel(
        page, "donationLink", 192, 372,
        QStringLiteral(
            "<a href=\"https://kalvora.org/donate\">If you enjoy my software, consider making a donation "
            "to help keep it free and updated</a>"));
    donation->setOpenExternalLinks(true);
}

void MainWindow::BuildStatusBar()
{
    StatusBar = Place(new QLabel(VersionCaption(KALVORA_VERSION_MAJOR, KALVORA_VERSION_MINOR,
                                                KALVORA_VERSION_PATCH, KALVORA_VERSION_TWEAK),
                                 this),
                      "statusBar", 0, ClientHeight - StatusBarHeight, ClientWidth, StatusBarHeight);
    StatusBar->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    StatusBar->setFrameShape(QFrame::StyledPanel);
    AlarmLabel = MakeLabel(StatusBar, "alarmLabel", 9, 5, QString());
    // Wide enough for "Alarms paused while the overlay is hidden".
    AlarmLabel->setGeometry(AlarmLabel->x(), AlarmLabel->y(), Scaled(345),
                            StatusBar->height() - 2 * AlarmLabel->y());
    // Between the time of the last alarm scan and the version.
    StatusLabel = MakeLabel(StatusBar, "statusLabel", 360, 5, QString());
    StatusLabel->setGeometry(StatusLabel->x(), StatusLabel->y(), Scaled(465), AlarmLabel->height());
}

// Each control to what it changes: the user's changes go into the model; commands report their
// errors themselves.
void MainWindow::ConnectControls()
{
    const auto panel = [this](ColourPanel* colourPanel, TColor DisplaySettings::*target) {
        connect(colourPanel, &ColourPanel::Clicked, this,
                [this, colourPanel, target] { ChooseColor(colourPanel, target); });
    };
    panel(HighColourPanel, &DisplaySettings::HighColor);
    panel(MediumColourPanel, &DisplaySettings::MediumColor);
    panel(LowColourPanel, &DisplaySettings::LowColor);
    panel(OldColourPanel, &DisplaySettings::OldColor);
    panel(StatusColourPanel, &DisplaySettings::StatusHeaderColor);
    panel(ColumnTitleColourPanel, &DisplaySettings::ColumnHeaderColor);

    for (const SelectionBox& box : SelectionBoxes()) {
        QCheckBox* control = this->*box.Box;
        connect(control, &QCheckBox::toggled, this, [this, field = box.Field](bool on) {
            Settings.Edit([&](SettingValues& values) { field(values.Selected) = on; });
        });
    }
    const auto checkList = [this](QListWidget* list, auto field) {
        connect(list, &QListWidget::itemChanged, this, [this, list, field](QListWidgetItem* item) {
            const int entry = list->row(item);
            const bool on = item->checkState() == Qt::Checked;
            Settings.Edit([&](SettingValues& values) { (values.Selected.*field)[std::size_t(entry)] = on; });
        });
    };
    checkList(CurrencyList, &Selections::Countries);
    checkList(ImpactList, &Selections::Impact);
    connect(PeriodGroup, &RadioGroup::Changed, this, [this] {
        const int period = PeriodGroup->ItemIndex();
        Settings.Edit([period](SettingValues& values) { values.Selected.Filter = period; });
    });
    const auto ownBox = [this](QCheckBox* box, bool SettingValues::*field) {
        connect(box, &QCheckBox::toggled, this, [this, field](bool on) {
            Settings.Edit([&](SettingValues& values) { values.*field = on; });
        });
    };
    ownBox(AutoMinimizeBox, &SettingValues::MinimizeOnNews);
    ownBox(AutostartBox, &SettingValues::Autostart);
    ownBox(SaveOnExitBox, &SettingValues::SaveOnExit);
    ownBox(KeepAlarmsBox, &SettingValues::KeepAlarmsWhileHidden);
    ownBox(PauseFileBox, &SettingValues::PauseFileEnabled);
    connect(PauseFilePathEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
        Settings.Edit([&text](SettingValues& values) { values.PauseFilePath = text; });
    });

    // Only the user's picks run these; selecting an entry by code does not.
    const auto number = [this](QComboBox* list, int DisplaySettings::*target) {
        connect(list, &QComboBox::activated, this, [=, this] { PickNumber(list, target); });
    };
    number(FontSizeList, &DisplaySettings::NewsFontSize);
    number(ColumnSpaceList, &DisplaySettings::ColumnSpace);
    number(RowSpaceList, &DisplaySettings::RowSpace);
    number(Alarm1LeadList, &DisplaySettings::Alarm1LeadMinutes);
    number(Alarm2LeadList, &DisplaySettings::Alarm2LeadMinutes);
    connect(FontList, &QComboBox::activated, this,
            [this] { PickText(FontList, &DisplaySettings::NewsFontName); });
    connect(DateFormatList, &QComboBox::activated, this,
            [this] { PickText(DateFormatList, &DisplaySettings::DisplayDateFormat); });

    // Commands whose work can fail report it themselves.
    const auto command = [this](auto* sender, auto signal, std::function<void()> run) {
        connect(sender, signal, this, [this, run] { Reported(run); });
    };
    command(FetchButton, &QToolButton::clicked, [this] { Fetch(); });
    command(SaveButton, &QToolButton::clicked, [this] { SaveNow(); });
    command(RefreshButton, &QToolButton::clicked, [this] { RepaintOverlay(); });
    command(CloseOverlayButton, &QToolButton::clicked, [this] { CloseOverlay(); });
    command(TestAlarm1Button, &QToolButton::clicked, [this] { TestAlarm(1); });
    command(TestAlarm2Button, &QToolButton::clicked, [this] { TestAlarm(2); });
    command(AddTestNewsButton, &QPushButton::clicked, [this] { AddTestNews(); });
    command(ScanAlarmsButton, &QPushButton::clicked, [this] { ScanAlarms(); });
    command(LockButton, &QToolButton::clicked, [this] { ToggleFollow(); });
    command(ChoosePauseFileButton, &QPushButton::clicked, [this] { ChoosePauseFile(); });
}
