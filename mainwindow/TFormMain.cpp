// The main window's layout (design pixels at 144 per inch, shown at two thirds) and its handlers.
#include "mainwindow/TFormMain.h"

#include "BuildSettings.h"
#include "alarms/AlarmScan.h"
#include "desktop/MessageBox.h"
#include "mainwindow/MainWindowParts.h"
#include "news/FeedRetrieval.h"
#include "news/NewsItems.h"
#include "overlay/TFormTransparent.h"
#include "platform/IniFile.h"
#include "settings/Settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <array>
#include <cstdio>
#include <utility>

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

bool IsChecked(const QListWidget* list, int entry)
{
    return list->item(entry)->checkState() == Qt::Checked;
}

void SetChecked(QListWidget* list, int entry, bool on)
{
    list->item(entry)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

// Selects the entry equal to text regardless of letter case, or none; the change handlers, bound
// to the user's picks only, do not run.
void SelectEntry(QComboBox* list, const QString& text)
{
    list->setCurrentIndex(list->findText(text, Qt::MatchFixedString));
}

QWidget* AddPage(QTabWidget* pages, const char* name, const QString& caption)
{
    auto* page = new QWidget(pages);
    page->setObjectName(QString::fromLatin1(name));
    pages->addTab(page, caption);
    return page;
}

QIcon Picture(const char* name)
{
    return QIcon(QStringLiteral(":/mainwindow/icons/%1.png").arg(QLatin1String(name)));
}

// The dialogs stay above the overlay, which stays on top of ordinary windows. They have no parent
// window: a window manager stacks a dialog with the window it belongs to, under the overlay.
std::optional<QColor> ChooseColorInDialog(const QColor& initial, const QString& title)
{
    QColorDialog dialog(initial);
    dialog.setWindowTitle(title);
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
    return dialog.exec() == QDialog::Accepted ? std::optional<QColor>(dialog.selectedColor()) : std::nullopt;
}

QString ChooseSaveFileInDialog(const QString& suggested)
{
    QFileDialog dialog;
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
    dialog.setDirectory(QFileInfo(suggested).absolutePath());
    dialog.selectFile(QFileInfo(suggested).fileName());
    return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
               ? dialog.selectedFiles().first()
               : QString();
}

} // namespace

QFont MainWindowFont()
{
    // Where the design's face is missing, an Arial-metric face stands in; fontconfig's own choice for
    // the missing name runs much wider than the design's places allow.
    QFont font(QFontDatabase::hasFamily(QStringLiteral("Segoe UI")) ? QStringLiteral("Segoe UI")
                                                                    : QStringLiteral("Liberation Sans"));
    font.setPixelSize(Scaled(18));
    return font;
}

QString VersionCaption(int major, int minor, int release, int build)
{
    return QStringLiteral("Version: %1.%2.%3.%4  ").arg(major).arg(minor).arg(release).arg(build);
}

TFormMain::TFormMain(SharedValues& shared, const QString& feedUrl, TFormMainHooks hooks, QWidget* parent)
    : QWidget(parent), Shared(shared), FeedUrl(feedUrl), Hooks(std::move(hooks))
{
    InitIconResources();
    setObjectName(QStringLiteral("FormMain"));
    setAttribute(Qt::WA_StyledBackground);
    setWindowTitle(QStringLiteral("Kalvora"));
    // Single fixed border: system menu and minimise only.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(Scaled(ClientWidth), Scaled(ClientHeight));
    setFont(MainWindowFont());

    if (!Hooks.ColorChooser)
        Hooks.ColorChooser = ChooseColorInDialog;
    if (!Hooks.SaveFileChooser)
        Hooks.SaveFileChooser = ChooseSaveFileInDialog;
    if (!Hooks.Clock)
        Hooks.Clock = [] { return Now(); };
    if (!Hooks.ErrorReport)
        Hooks.ErrorReport = [](const QString& message) { ShowMessageBox(message, QMessageBox::Critical); };
    TimerFetch = new QTimer(this);
    TimerFetch->setObjectName(QStringLiteral("TimerFetch"));
    TimerAlarm = new QTimer(this);
    TimerAlarm->setObjectName(QStringLiteral("TimerAlarm"));

    BuildToolbar();
    PageControl1 = Place(new QTabWidget(this), "PageControl1", 0, ToolbarHeight, ClientWidth,
                         ClientHeight - ToolbarHeight - StatusBarHeight);
    BuildSettingPage();
    BuildAlarmsPage();
    BuildPauseFilePage();
    BuildAboutPage();

    Panel2 = Place(new QLabel(QStringLiteral("Panel2"), this), "Panel2", 0, ClientHeight - StatusBarHeight,
                   ClientWidth, StatusBarHeight);
    Panel2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Panel2->setFrameShape(QFrame::StyledPanel);
    lblAlarm = MakeLabel(Panel2, "lblAlarm", 9, 5, QString());
    lblAlarm->setGeometry(lblAlarm->x(), lblAlarm->y(), Scaled(240), Panel2->height() - 2 * lblAlarm->y());
    // Between the time of the last alarm scan and the version.
    lblStatus = MakeLabel(Panel2, "lblStatus", 255, 5, QString());
    lblStatus->setGeometry(lblStatus->x(), lblStatus->y(), Scaled(545), lblAlarm->height());

    ConnectHandlers();

    // The design states, replaced by the settings before the window first shows.
    chkMinimize->setChecked(true);
    chkSave->setChecked(true);
    RGFilter->SetItemIndex(0);
    edPausefile->setText(QStringLiteral("edPausefile"));

    // Both timers run from the window's creation.
    TimerFetch->setInterval(60000);
    TimerAlarm->setInterval(15000);
    TimerFetch->start();
    TimerAlarm->start();
}

TFormMain::~TFormMain() = default;

void TFormMain::BuildToolbar()
{
    Panel1 = Place(new QWidget(this), "Panel1", 0, 0, ClientWidth, ToolbarHeight);
    Panel1->setAttribute(Qt::WA_StyledBackground);
    QFont toolbarFont = font();
    toolbarFont.setPixelSize(Scaled(24));
    const auto button = [&](const char* name, int left, const char* picture, const char* hint) {
        auto* speedButton = Place(new QToolButton(Panel1), name, left, 5, 70, 64);
        speedButton->setAutoRaise(true);
        speedButton->setFont(toolbarFont);
        speedButton->setIcon(Picture(picture));
        speedButton->setIconSize(QSize(Scaled(50), Scaled(50)));
        speedButton->setToolTip(QString::fromUtf8(hint));
        return speedButton;
    };
    SpeedButton1 =
        button("SpeedButton1", 8, "Fetch", "Open the news window to display the latest news items.");
    SpeedButton3 =
        button("SpeedButton3", 83, "Refresh", "Refresh the news items color and redraw the canvas.");
    SpeedButton4 = button("SpeedButton4", 159, "Close", "Close the news window.");
    SpeedButton10 = button("SpeedButton10", 825, "Unlock",
                           "Lock/unlock the news window to follow the underlying application at its current "
                           "position.");
    SpeedButton2 = button("SpeedButton2", 904, "Save", "Save all settings now.");
}

void TFormMain::BuildSettingPage()
{
    TabSheet1 = AddPage(PageControl1, "TabSheet1", QStringLiteral("Setting"));
    QWidget* page = TabSheet1;

    chkMinimize = MakeCheckBox(page, "chkMinimize", 24, 27, QStringLiteral("Auto minimize"), 194, 26);
    chkMinimize->setToolTip(
        QStringLiteral("Auto minimize ensures that only the news window stays open automatically."));
    chkAutoStart = MakeCheckBox(page, "chkAutoStart", 24, 62, QStringLiteral("Autostart"), 170, 25);
    chkAutoStart->setToolTip(
        QStringLiteral("Autostart automatically fetches the news on startup and opens the news window."));
    chkSave = MakeCheckBox(page, "chkSave", 24, 122, QStringLiteral("Save settings on exit"), 218, 25);
    chkSave->setToolTip(QStringLiteral("Save on exit saves all settings when the application is closed."));

    MakeLabel(page, "Label5", 20, 170, QStringLiteral("Black text will be transparent."));
    struct PanelRow
    {
        TColorPanel** Panel;
        const char* Name;
        int Top, Height;
        const char* LabelName;
        int LabelTop;
        const char* Caption;
        bool Hint;
    };
    const std::array<PanelRow, 6> rows{{
        // Swatches of one size at an even pitch, with a gap between them.
        {&pnlHighCol, "pnlHighCol", 192, 42, "Label1", 204, "Color High impact news", true},
        {&pnlMedCol, "pnlMedCol", 240, 42, "Label2", 251, "Color Medium impact news", true},
        {&PnlLowCol, "PnlLowCol", 288, 42, "Label3", 300, "Color Low impact news", true},
        {&pnlOldCol, "pnlOldCol", 336, 42, "Label4", 347, "Color Old news", true},
        {&pnlFetchCol, "pnlFetchCol", 384, 42, "Label6", 392, "Color status header", true},
        {&pnlColumnHeaderCol, "pnlColumnHeaderCol", 432, 42, "Label25", 444, "Color column header", false},
    }};
    for (const PanelRow& row : rows) {
        *row.Panel = Place(new TColorPanel(page), row.Name, 20, row.Top, 51, row.Height);
        if (row.Hint)
            (*row.Panel)->setToolTip(QStringLiteral("Click to change color"));
        // The colour chooser's title, and what a screen reader says.
        (*row.Panel)->setAccessibleName(QString::fromUtf8(row.Caption));
        QLabel* label = MakeLabel(page, row.LabelName, 80, row.LabelTop, QString::fromUtf8(row.Caption));
        // Each caption stands at the middle of its swatch.
        label->move(label->x(), (*row.Panel)->geometry().center().y() - label->height() / 2);
    }

    RGFilter = Place(new TRadioGroup(QStringLiteral("Show"),
                                     {QStringLiteral("Today"), QStringLiteral("Today and tomorrow"),
                                      QStringLiteral("Yesterday, today and tomorrow")},
                                     page),
                     "RGFilter", 312, 27, 310, 142);
    RGFilter->setToolTip(QStringLiteral("Select the period during which the news items will be displayed."));

    MakeLabel(page, "Label24", 327, 179, QStringLiteral("Select fields to display"));
    MakeBevel(page, "Bevel5", 312, 213, 310, 245);
    chkDispColumnHeader =
        MakeCheckBox(page, "chkDispColumnHeader", 338, 227, QStringLiteral("Show column titles"));
    chkDispImpact = MakeCheckBox(page, "chkDispImpact", 338, 263, QStringLiteral("Show Impact field"));
    chkDispDate = MakeCheckBox(page, "chkDispDate", 338, 299, QStringLiteral("Show Date field"));
    chkDispCurrency = MakeCheckBox(page, "chkDispCurrency", 338, 335, QStringLiteral("Show Currency field"));
    chkDispForecast = MakeCheckBox(page, "chkDispForecast", 338, 371, QStringLiteral("Show Forecast field"));
    chkDispPrevious = MakeCheckBox(page, "chkDispPrevious", 338, 407, QStringLiteral("Show Previous field"));

    MakeLabel(page, "Impact", 632, 24, QStringLiteral("Filter Impact"));
    chkImpact = MakeCheckList(
        page, "chkImpact", 632, 72, 265, 96,
        {QStringLiteral("High impact"), QStringLiteral("Medium impact"), QStringLiteral("Low impact")});
    MakeLabel(page, "Currency", 632, 179, QStringLiteral("Filter Currency"));
    QStringList codes;
    for (const char* code : CurrencyCodes)
        codes << QString::fromLatin1(code);
    chkCountries = MakeCheckList(page, "chkCountries", 632, 218, 265, 240, codes);
    chkCountries->setToolTip(QStringLiteral("Select the currencies to be included in the news items"));

    MakeLabel(page, "Label16", 24, 494, QStringLiteral("News font"));
    ComboBoxFonts = MakeList(page, "ComboBoxFonts", 24, 528, 278, {});
    MakeLabel(page, "Label17", 311, 494, QStringLiteral("Font size"));
    ComboBoxSize = MakeList(page, "ComboBoxSize", 311, 530, 133, Numbers(6, 35, 1));
    MakeLabel(page, "Label18", 455, 495, QStringLiteral("Column space"));
    ComboBoxSpace = MakeList(page, "ComboBoxSpace", 455, 530, 121, Numbers(5, 50, 5));
    MakeLabel(page, "Label19", 600, 494, QStringLiteral("Row space"));
    ComboBoxHeight = MakeList(page, "ComboBoxHeight", 600, 530, 122, Numbers(4, 30, 1));
    MakeLabel(page, "Label23", 732, 494, QStringLiteral("Display date format"));
    ComboDispDateFormat =
        MakeList(page, "ComboDispDateFormat", 732, 528, 218,
                 {QStringLiteral("DD.MM.YYYY"), QStringLiteral("MM.DD.YYYY"), QStringLiteral("YYYY-MM-DD"),
                  QStringLiteral("DD.MM"), QStringLiteral("MM.DD"), QStringLiteral("DD")});
}

void TFormMain::BuildAlarmsPage()
{
    TabSheet2 = AddPage(PageControl1, "TabSheet2", QStringLiteral("Alarms"));
    QWidget* page = TabSheet2;

    MakeLabel(
        page, "Label7", 233, 5,
        QStringLiteral(
            "If the alarm is enabled, it scan the news every 15 seconds and trigger the alarms if needed."));
    MakeLabel(page, "Label8", 48, 48, QStringLiteral("Alarm 1"));
    MakeBevel(page, "Bevel1", 24, 72, 923, 182);
    MakeLabel(page, "Label20", 240, 98, QStringLiteral("Minutes before news"));
    chkAlarm = MakeCheckBox(page, "chkAlarm", 48, 134, QStringLiteral("Enable alarm 1"));
    ComboBoxBeforeAlarm = MakeList(page, "ComboBoxBeforeAlarm", 240, 131, 156, Numbers(1, 10, 1));
    chkVisualAlarm = MakeCheckBox(page, "chkVisualAlarm", 485, 131, QStringLiteral("Visual alarm"));
    chkSoundAlarm = MakeCheckBox(page, "chkSoundAlarm", 485, 167, QStringLiteral("Sound alarm"));
    ChkHigh = MakeCheckBox(page, "ChkHigh", 672, 131, QStringLiteral("Alert High impact news"));
    chkMedium = MakeCheckBox(page, "chkMedium", 672, 167, QStringLiteral("Alert Medium impact news"));
    chklow = MakeCheckBox(page, "chklow", 672, 203, QStringLiteral("Alert Low impact news"));

    MakeLabel(page, "Label21", 48, 263, QStringLiteral("Alarm 2"));
    MakeBevel(page, "Bevel4", 24, 287, 923, 181);
    MakeLabel(page, "Label22", 240, 314, QStringLiteral("Minutes before news"));
    chkAlarm2 = MakeCheckBox(page, "chkAlarm2", 48, 348, QStringLiteral("Enable alarm 2"));
    ComboBoxBeforeAlarm2 = MakeList(page, "ComboBoxBeforeAlarm2", 240, 348, 156, Numbers(2, 20, 1));
    chkVisualAlarm2 = MakeCheckBox(page, "chkVisualAlarm2", 485, 344, QStringLiteral("Visual alarm"));
    chkSoundAlarm2 = MakeCheckBox(page, "chkSoundAlarm2", 485, 380, QStringLiteral("Sound alarm"));
    chkHigh2 = MakeCheckBox(page, "chkHigh2", 672, 344, QStringLiteral("Alert High impact news"));
    chkMedium2 = MakeCheckBox(page, "chkMedium2", 672, 380, QStringLiteral("Alert Medium impact news"));
    chkLow2 = MakeCheckBox(page, "chkLow2", 672, 416, QStringLiteral("Alert Low impact news"));

    const auto testButton = [&](const char* name, int top, int height, const QString& caption,
                                const char* picture) {
        auto* button = Place(new QToolButton(page), name, 0, top, 195, height);
        button->setText(caption);
        button->setIcon(Picture(picture));
        button->setIconSize(QSize(Scaled(50), Scaled(50)));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        return button;
    };
    SpeedButton5 = testButton("SpeedButton5", 494, 59, QStringLiteral("Test alarm 1"), "Alarmclock1");
    SpeedButton5->move(Scaled(538), SpeedButton5->y());
    SpeedButton11 = testButton("SpeedButton11", 494, 57, QStringLiteral("Test alarm 2"), "Alarmclock2");
    SpeedButton11->move(Scaled(743), SpeedButton11->y());

    // Diagnostic commands kept off screen.
    SpeedButton6 = Place(new QPushButton(QStringLiteral("Add news"), page), "SpeedButton6", 5, 491, 168, 60);
    SpeedButton6->setVisible(false);
    SpeedButton7 =
        Place(new QPushButton(QStringLiteral("Test alarm"), page), "SpeedButton7", 183, 491, 132, 60);
    SpeedButton7->setVisible(false);
}

void TFormMain::BuildPauseFilePage()
{
    TabSheet6 = AddPage(PageControl1, "TabSheet6", QStringLiteral("Pause file"));
    QWidget* page = TabSheet6;

    MakeLabel(page, "Label32", 32, 36,
              QStringLiteral("This section is to generate pause files for trading bots."));
    MakeLabel(page, "Label33", 32, 59,
              QStringLiteral("If you are not using a bot then disregard these settings."));
    chkPauseFile =
        MakeCheckBox(page, "chkPauseFile", 32, 120, QStringLiteral("Generate pause file"), 341, 26);
    MakeLabel(page, "Label34", 32, 192, QStringLiteral("Pause file"));
    edPausefile = Place(new QLineEdit(page), "edPausefile", 32, 216, 621, 33);
    SpeedButton12 = Place(new QPushButton(QStringLiteral("..."), page), "SpeedButton12", 663, 216, 35, 33);
}

void TFormMain::BuildAboutPage()
{
    TabSheet4 = AddPage(PageControl1, "TabSheet4", QStringLiteral("About"));
    QWidget* page = TabSheet4;

    Image3 = Place(new QLabel(page), "Image3", 24, 36, 158, 158);
    Image3->setAlignment(Qt::AlignCenter);
    Image3->setPixmap(QPixmap(QStringLiteral(":/mainwindow/icons/Emblem.png"))
                          .scaled(Image3->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));

    MakeBevel(page, "Bevel2", 192, 36, 710, 146);
    MakeLabel(page, "Label9", 216, 48, QStringLiteral("Kalvora developed by:"));
    MakeLabel(page, "Label10", 216, 83, QStringLiteral("The Kalvora developers"));
    QLabel* site = MakeLabel(page, "Label11", 216, 119,
                             QStringLiteral("<a href=\"https://kalvora.org/\">https://kalvora.org/</a>"));
    site->setOpenExternalLinks(true);
    MakeBevel(page, "Bevel3", 192, 191, 710, 147);
    MakeLabel(page, "Label12", 216, 216,
              QStringLiteral("Kalvora is a personal project developed for my own use"));
    MakeLabel(page, "Label13", 216, 251,
              QStringLiteral("to stay updated with the latest news in real time."));
    MakeLabel(page, "Label14", 216, 287,
              QStringLiteral("After refining it, I decided to share it with the community."));
    QLabel* donation = MakeLabel(
        page, "Label15", 192, 372,
        QStringLiteral(
            "<a href=\"https://kalvora.org/donate\">If you enjoy my software, consider making a donation "
            "to help keep it free and updated</a>"));
    donation->setOpenExternalLinks(true);
}

void TFormMain::ConnectHandlers()
{
    const auto panel = [this](TColorPanel* colorPanel, TColor SharedValues::*target, bool repaint) {
        connect(colorPanel, &TColorPanel::Clicked, this,
                [this, colorPanel, target, repaint] { ChooseColor(colorPanel, target, repaint); });
    };
    panel(pnlHighCol, &SharedValues::HighColor, true);
    panel(pnlMedCol, &SharedValues::MediumColor, true);
    panel(PnlLowCol, &SharedValues::LowColor, true);
    panel(pnlOldCol, &SharedValues::OldColor, true);
    // The status line takes its new colour at the overlay's next repaint.
    panel(pnlFetchCol, &SharedValues::StatusHeaderColor, false);
    panel(pnlColumnHeaderCol, &SharedValues::ColumnHeaderColor, true);

    // Display and filter controls store nothing: the overlay's paint reads them.
    for (QCheckBox* box :
         {chkDispImpact, chkDispDate, chkDispCurrency, chkDispForecast, chkDispPrevious, chkDispColumnHeader})
        connect(box, &QCheckBox::toggled, this, &TFormMain::RePaintIfVisible);
    for (QListWidget* list : {chkCountries, chkImpact})
        connect(list, &QListWidget::itemChanged, this, &TFormMain::RePaintIfVisible);
    connect(RGFilter, &TRadioGroup::Changed, this, &TFormMain::RePaintIfVisible);

    // Only the user's picks run these; selecting an entry by code does not.
    const auto number = [this](QComboBox* list, int SharedValues::*target, bool repaint) {
        connect(list, &QComboBox::activated, this, [=, this] { PickNumber(list, target, repaint); });
    };
    number(ComboBoxSize, &SharedValues::NewsFontSize, true);
    number(ComboBoxSpace, &SharedValues::ColumnSpace, true);
    number(ComboBoxHeight, &SharedValues::RowSpace, true);
    number(ComboBoxBeforeAlarm, &SharedValues::Alarm1LeadMinutes, false);
    number(ComboBoxBeforeAlarm2, &SharedValues::Alarm2LeadMinutes, false);
    connect(ComboBoxFonts, &QComboBox::activated, this,
            [this] { PickText(ComboBoxFonts, &SharedValues::NewsFontName); });
    connect(ComboDispDateFormat, &QComboBox::activated, this,
            [this] { PickText(ComboDispDateFormat, &SharedValues::DisplayDateFormat); });

    connect(edPausefile, &QLineEdit::textChanged, this,
            [this](const QString& text) { Shared.PauseFilePath = text; });
    // A trading program reads the file whether the overlay is shown or not.
    connect(chkPauseFile, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            WritePauseFile();
    });

    // Commands and timers whose work can fail report it themselves.
    const auto command = [this](auto* sender, auto signal, void (TFormMain::*handler)()) {
        connect(sender, signal, this, [this, handler] { Reported([this, handler] { (this->*handler)(); }); });
    };
    command(SpeedButton1, &QToolButton::clicked, &TFormMain::SpeedButton1Click);
    command(SpeedButton2, &QToolButton::clicked, &TFormMain::SpeedButton2Click);
    command(SpeedButton3, &QToolButton::clicked, &TFormMain::SpeedButton3Click);
    command(SpeedButton4, &QToolButton::clicked, &TFormMain::SpeedButton4Click);
    command(SpeedButton5, &QToolButton::clicked, &TFormMain::SpeedButton5Click);
    command(SpeedButton6, &QPushButton::clicked, &TFormMain::SpeedButton6Click);
    command(SpeedButton7, &QPushButton::clicked, &TFormMain::SpeedButton7Click);
    command(SpeedButton10, &QToolButton::clicked, &TFormMain::SpeedButton10Click);
    command(SpeedButton11, &QToolButton::clicked, &TFormMain::SpeedButton11Click);
    command(SpeedButton12, &QPushButton::clicked, &TFormMain::SpeedButton12Click);
    // A timer's handler may wait inside an alarm presentation or a download. Queued, the timer's
    // own event returns at once and the timer goes on ticking meanwhile: Qt does not deliver a
    // timer's next tick while its handler still runs, so a scan could not take over an alarm.
    const auto timer = [this](QTimer* sender, void (TFormMain::*handler)()) {
        connect(
            sender, &QTimer::timeout, this,
            [this, handler] { Reported([this, handler] { (this->*handler)(); }); }, Qt::QueuedConnection);
    };
    timer(TimerFetch, &TFormMain::TimerFetchTimer);
    timer(TimerAlarm, &TFormMain::TimerAlarmTimer);
}

// ---- MainWindowLink ----

Selections TFormMain::CurrentSelections() const
{
    return ReadSelections();
}

bool TFormMain::AutoMinimize() const
{
    return chkMinimize->isChecked();
}

bool TFormMain::PauseFileEnabled() const
{
    return chkPauseFile->isChecked();
}

void TFormMain::FontSizeChanged()
{
    SelectEntry(ComboBoxSize, QString::number(Shared.NewsFontSize));
}

void TFormMain::MinimizeMainWindow()
{
    setWindowState((windowState() & ~Qt::WindowActive) | Qt::WindowMinimized);
}

void TFormMain::StopAlarmTimer()
{
    TimerAlarm->stop();
}

void TFormMain::SetLockButtonImage(bool locked)
{
    SpeedButton10->setIcon(Picture(locked ? "Lock" : "Unlock"));
}

QWidget* TFormMain::MainWindowWidget()
{
    return this;
}

// ---- Settings ----

const std::vector<TFormMain::SelectionBox>& TFormMain::SelectionBoxes()
{
    using F = TFormMain;
    static const std::vector<SelectionBox> boxes = {
        {&F::chkDispImpact, [](Selections& s) -> bool& { return s.DispImpact; }},
        {&F::chkDispDate, [](Selections& s) -> bool& { return s.DispDate; }},
        {&F::chkDispCurrency, [](Selections& s) -> bool& { return s.DispCurrency; }},
        {&F::chkDispForecast, [](Selections& s) -> bool& { return s.DispForecast; }},
        {&F::chkDispPrevious, [](Selections& s) -> bool& { return s.DispPrevious; }},
        {&F::chkDispColumnHeader, [](Selections& s) -> bool& { return s.DispColumnHeader; }},
        {&F::chkAlarm, [](Selections& s) -> bool& { return s.Alarm1.Enabled; }},
        {&F::chkVisualAlarm, [](Selections& s) -> bool& { return s.Alarm1.Visual; }},
        {&F::chkSoundAlarm, [](Selections& s) -> bool& { return s.Alarm1.Sound; }},
        {&F::ChkHigh, [](Selections& s) -> bool& { return s.Alarm1.High; }},
        {&F::chkMedium, [](Selections& s) -> bool& { return s.Alarm1.Medium; }},
        {&F::chklow, [](Selections& s) -> bool& { return s.Alarm1.Low; }},
        {&F::chkAlarm2, [](Selections& s) -> bool& { return s.Alarm2.Enabled; }},
        {&F::chkVisualAlarm2, [](Selections& s) -> bool& { return s.Alarm2.Visual; }},
        {&F::chkSoundAlarm2, [](Selections& s) -> bool& { return s.Alarm2.Sound; }},
        {&F::chkHigh2, [](Selections& s) -> bool& { return s.Alarm2.High; }},
        {&F::chkMedium2, [](Selections& s) -> bool& { return s.Alarm2.Medium; }},
        {&F::chkLow2, [](Selections& s) -> bool& { return s.Alarm2.Low; }},
    };
    return boxes;
}

Selections TFormMain::ReadSelections() const
{
    Selections s;
    for (int j = 0; j < static_cast<int>(s.Countries.size()); ++j)
        s.Countries[static_cast<size_t>(j)] = IsChecked(chkCountries, j);
    for (int j = 0; j < static_cast<int>(s.Impact.size()); ++j)
        s.Impact[static_cast<size_t>(j)] = IsChecked(chkImpact, j);
    s.Filter = RGFilter->ItemIndex();
    for (const SelectionBox& box : SelectionBoxes())
        box.Field(s) = (this->*box.Box)->isChecked();
    return s;
}

void TFormMain::WriteSelections(Selections s)
{
    for (int j = 0; j < static_cast<int>(s.Countries.size()); ++j)
        SetChecked(chkCountries, j, s.Countries[static_cast<size_t>(j)]);
    for (int j = 0; j < static_cast<int>(s.Impact.size()); ++j)
        SetChecked(chkImpact, j, s.Impact[static_cast<size_t>(j)]);
    RGFilter->SetItemIndex(s.Filter);
    for (const SelectionBox& box : SelectionBoxes())
        (this->*box.Box)->setChecked(box.Field(s));
}

QString TFormMain::SettingsPath() const
{
    return Shared.DataFolder + QString::fromLatin1(SettingsFileName);
}

SettingValues TFormMain::ReadControls() const
{
    SettingValues values;
    values.Selected = ReadSelections();
    values.chkAutoStart = chkAutoStart->isChecked();
    values.chkMinimize = chkMinimize->isChecked();
    values.chkSave = chkSave->isChecked();
    values.chkPauseFile = chkPauseFile->isChecked();
    values.edPausefile = edPausefile->text();
    return values;
}

void TFormMain::WriteControls(const SettingValues& values)
{
    RGFilter->SetItemIndex(values.Selected.Filter);
    chkAutoStart->setChecked(values.chkAutoStart);
    chkMinimize->setChecked(values.chkMinimize);
    chkSave->setChecked(values.chkSave);
    WriteSelections(values.Selected);
    chkPauseFile->setChecked(values.chkPauseFile);
    edPausefile->setText(values.edPausefile);
}

void TFormMain::LoadSettings()
{
    TIniFile ini(SettingsPath());
    const SettingValues values = LoadSettingValues(ini);
    WriteControls(values);
    CopySettingsToShared(values, Shared);
    pnlHighCol->SetColor(Shared.HighColor);
    pnlMedCol->SetColor(Shared.MediumColor);
    PnlLowCol->SetColor(Shared.LowColor);
    pnlOldCol->SetColor(Shared.OldColor);
    pnlFetchCol->SetColor(Shared.StatusHeaderColor);
    pnlColumnHeaderCol->SetColor(Shared.ColumnHeaderColor);
}

void TFormMain::SaveSettings()
{
    SettingValues values = ReadControls();
    CopySettingsFromShared(Shared, values);
    TIniFile ini(SettingsPath());
    SaveSettingValues(ini, values);
}

void TFormMain::DisplayVersionInfo()
{
    Panel2->setText(VersionCaption(KALVORA_VERSION_MAJOR, KALVORA_VERSION_MINOR, KALVORA_VERSION_PATCH,
                                   KALVORA_VERSION_TWEAK));
}

// ---- Editing handlers ----

bool TFormMain::Reported(const std::function<void()>& step)
{
    try {
        step();
        return true;
    } catch (const std::exception& error) {
        Hooks.ErrorReport(QString::fromUtf8(error.what()));
        return false;
    }
}

void TFormMain::ShowStatus(const QString& text)
{
    lblStatus->setText(text);
    lblStatus->setToolTip(text);
}

void TFormMain::RaiseOpenDialog()
{
    if (QWidget* dialog = QApplication::activeModalWidget())
        dialog->raise();
}

void TFormMain::WritePauseFile()
{
    if (FormTransparent != nullptr && chkPauseFile->isChecked())
        FormTransparent->WritePauseFileNow();
}

bool TFormMain::OverlayVisible() const
{
    return FormTransparent != nullptr && FormTransparent->isVisible();
}

void TFormMain::RePaintIfVisible()
{
    if (OverlayVisible())
        FormTransparent->RePaintWindow();
}

void TFormMain::ChooseColor(TColorPanel* panel, TColor SharedValues::*target, bool repaint)
{
    // The chooser opens on the panel's own colour, titled with the colour it edits: opened on
    // black, an OK without a pick made the rows see-through.
    const std::optional<QColor> chosen =
        Hooks.ColorChooser(ToQColor(panel->Color()), panel->accessibleName());
    if (!chosen)
        return;
    panel->SetColor(FromQColor(*chosen));
    Shared.*target = panel->Color();
    if (repaint)
        RePaintIfVisible();
}

void TFormMain::PickNumber(QComboBox* list, int SharedValues::*target, bool repaint)
{
    Shared.*target = list->currentText().toInt();
    if (repaint)
        RePaintIfVisible();
}

void TFormMain::PickText(QComboBox* list, QString SharedValues::*target)
{
    Shared.*target = list->currentText();
    RePaintIfVisible();
}

// ---- Toolbar and test buttons ----

void TFormMain::FetchAndDisplay(bool keepClosedOverlay)
{
    if (!Shared.News)
        return;
    const FetchResult result =
        FetchAndProcessNews(FeedUrl, Shared.DataFolder, *Shared.News, Shared.FeedSource, Hooks.Clock);
    // The run may have ended while the download ran.
    if (Ending)
        return;
    WritePauseFile();
    if (!result.ShowOverlay || FormTransparent == nullptr)
        return;
    // The window keeps running during the download: an overlay the user closed meanwhile stays
    // closed after a refetch the timer started.
    if (keepClosedOverlay && !OverlayVisible())
        return;
    FormTransparent->ShowNews();
    FormTransparent->show();
    FormTransparent->raise();
    FormTransparent->setWindowState(FormTransparent->windowState() & ~Qt::WindowMinimized);
    RaiseOpenDialog();
    // Showing the overlay again brings its alarms back, also after it was closed once.
    if (!TimerAlarm->isActive())
        TimerAlarm->start();
}

void TFormMain::SpeedButton1Click()
{
    FetchAndDisplay();
    if (FormTransparent != nullptr && !Ending)
        FormTransparent->ShowNews();
}

void TFormMain::SpeedButton2Click()
{
    SaveSettings();
}

void TFormMain::SpeedButton3Click()
{
    if (FormTransparent != nullptr)
        FormTransparent->RePaintWindow();
}

void TFormMain::SpeedButton4Click()
{
    // Stops the alarm scan even when the overlay is already hidden.
    StopAlarmTimer();
    if (FormTransparent != nullptr)
        FormTransparent->close();
}

void TFormMain::SpeedButton5Click()
{
    if (OverlayVisible())
        FormTransparent->TriggerAlarm(Shared.Alarm1ImageFile, 1);
    else
        ShowStatus(QStringLiteral("Show the overlay (Fetch) to test an alarm"));
}

void TFormMain::SpeedButton11Click()
{
    if (OverlayVisible())
        FormTransparent->TriggerAlarm(Shared.Alarm2ImageFile, 2);
    else
        ShowStatus(QStringLiteral("Show the overlay (Fetch) to test an alarm"));
}

void TFormMain::SpeedButton6Click()
{
    if (!Shared.News)
        return;
    Shared.News->Clear();
    for (TNewsItem& item : TestItems(Hooks.Clock))
        Shared.News->Append(std::move(item));
    if (FormTransparent != nullptr)
        FormTransparent->RePaintWindow();
}

void TFormMain::SpeedButton7Click()
{
    CheckAndTriggerAlarms();
}

void TFormMain::SpeedButton10Click()
{
    if (FormTransparent == nullptr)
        return;
    const bool following = Shared.FollowTarget;
    FormTransparent->SpeedButton10Click();
    if (following || Shared.FollowTarget)
        return;
    ShowStatus(OverlayVisible() ? QStringLiteral("No window under the overlay's top-left corner to follow")
                                : QStringLiteral("Show the overlay (Fetch) to lock it to a window"));
}

void TFormMain::SpeedButton12Click()
{
    // Opens on the file chosen before, or suggests one in the data folder.
    const QString suggested = edPausefile->text().trimmed().isEmpty()
                                  ? Shared.DataFolder + QStringLiteral("pause.txt")
                                  : edPausefile->text().trimmed();
    const QString fileName = Hooks.SaveFileChooser(suggested);
    if (!fileName.isEmpty())
        edPausefile->setText(fileName);
}

// ---- Timers ----

void TFormMain::TimerFetchTimer()
{
    if (FetchTimerTick(Shared.FetchTickCount, OverlayVisible()))
        FetchAndDisplay(true);
    else
        WritePauseFile(); // each minute, so that "Today" also rolls over with the overlay hidden
}

void TFormMain::TimerAlarmTimer()
{
    if (OverlayVisible())
        CheckAndTriggerAlarms();
}

void TFormMain::CheckAndTriggerAlarms()
{
    if (!Shared.News)
        return;
    const AlarmScanResult result = ScanAlarms(*Shared.News, CurrentSelections(), Shared, Hooks.Clock());
    if (result.LabelText)
        lblAlarm->setText(*result.LabelText);
    if (FormTransparent == nullptr)
        return;
    // Each call waits for its presentation to end; the list may change meanwhile, so nothing of it
    // is read after the scan.
    if (result.Present1)
        FormTransparent->TriggerAlarm(Shared.Alarm1ImageFile, 1);
    if (result.Present2)
        FormTransparent->TriggerAlarm(Shared.Alarm2ImageFile, 2);
}

// ---- Show, minimise, close ----

void TFormMain::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The show event comes before the window is mapped, so the start-up fetch ends before the
    // window becomes visible.
    if (!Shown) {
        Shown = true;
        // An error ends the remaining steps; the window is shown all the same.
        Reported([this] { FormShow(); });
        // Ended while it was being shown (a termination signal during the start-up fetch or an
        // error box): Qt would map the window after this event all the same.
        if (Ending)
            setAttribute(Qt::WA_DontShowOnScreen);
    }
}

void TFormMain::FormShow()
{
    LoadSettings();
    PageControl1->setCurrentIndex(0);
    ComboBoxFonts->clear();
    ComboBoxFonts->addItems(QFontDatabase::families());
    SelectListEntries();
    lblAlarm->clear();
    Shared.FetchTickCount = 0;
    if (!TimerFetch->isActive())
        TimerFetch->start();
    if (!TimerAlarm->isActive())
        TimerAlarm->start();
    Shared.News = std::make_unique<NewsList>();
    DisplayVersionInfo();
    if (chkAutoStart->isChecked()) {
        SetChecked(chkCountries, 0, true);
        SpeedButton1Click();
    }
}

void TFormMain::SelectListEntries()
{
    SelectEntry(ComboBoxFonts, Shared.NewsFontName);
    // A stored family that is not installed ("Arial" on most Linux systems): the box shows the family
    // the overlay draws with instead, and the stored name is kept until the user picks another.
    if (ComboBoxFonts->currentIndex() < 0)
        SelectEntry(ComboBoxFonts, QFontInfo(QFont(Shared.NewsFontName)).family());
    SelectEntry(ComboBoxSize, QString::number(Shared.NewsFontSize));
    SelectEntry(ComboBoxSpace, QString::number(Shared.ColumnSpace));
    SelectEntry(ComboBoxHeight, QString::number(Shared.RowSpace));
    SelectEntry(ComboBoxBeforeAlarm, QString::number(Shared.Alarm1LeadMinutes));
    SelectEntry(ComboBoxBeforeAlarm2, QString::number(Shared.Alarm2LeadMinutes));
    SelectEntry(ComboDispDateFormat, Shared.DisplayDateFormat);
}

void TFormMain::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        FormResize();
}

void TFormMain::FormResize()
{
    // Minimising the main window keeps the overlay in view.
    if (!isMinimized() || !OverlayVisible())
        return;
    FormTransparent->showNormal();
    FormTransparent->raise();
    FormTransparent->activateWindow();
}

void TFormMain::closeEvent(QCloseEvent* event)
{
    // A failed save is reported and the window stays open.
    if (chkSave->isChecked() && !Reported([this] { SaveSettings(); })) {
        event->ignore();
        return;
    }
    event->accept();
    EndRun(0);
}

void TFormMain::EndForTerminationSignal()
{
    if (Ending)
        return;
    int status = 0;
    if (chkSave->isChecked()) {
        try {
            SaveSettings();
        } catch (const std::exception& error) {
            // Nobody may be there to answer a box: a logout or a service stop must not wait.
            std::fprintf(stderr, "Kalvora: %s\n", error.what());
            status = 1;
        }
    }
    EndRun(status);
}

void TFormMain::EndRun(int status)
{
    Ending = true;
    Status = status;
    // Every event loop ends, nested ones (a download, an alarm, a box) included, and none starts
    // again. The news list lives on until the program ends, so a handler still waiting for an
    // alarm presentation reads a valid list.
    QCoreApplication::exit(status);
}
