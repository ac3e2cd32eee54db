// The main window's controls at their places (design pixels at 144 per inch, shown at two thirds):
// the toolbar, the pages "Setting", "Alarms", "Pause file" and "About", the status bar; and the
// connection of each control to its handler.
#include "mainwindow/TFormMain.h"

#include "desktop/Pictures.h"
#include "mainwindow/MainWindowParts.h"
#include "news/Selections.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <array>

// Stays at global scope, outside the unnamed namespace below, because Q_INIT_RESOURCE declares a
// function of its own and Qt does not allow the macro inside a namespace.
static void InitIconResources()
{
    Q_INIT_RESOURCE(mainwindow); // resources of a static library are registered by hand
}

namespace {

// These four are design pixels and go through Scaled before use. BuildWindow gives the pages what
// the two bars leave: 726 - 74 - 43 = 609 high, so changing a bar's height resizes the pages but
// moves none of the controls on them.
constexpr int ClientWidth = 984;
constexpr int ClientHeight = 726;
constexpr int ToolbarHeight = 74;
constexpr int StatusBarHeight = 43;

// Gives a control its name and its design bounds; a missing width or height is the control's own.
template <class W> W* Place(W* widget, const char* name, int left, int top, int width = -1, int height = -1)
{
    widget->setObjectName(QString::fromLatin1(name));
    // Polishing applies the style and the final font. Without it the size hint below would be
    // measured on an unstyled control, and a caption could come out cut off.
    widget->ensurePolished();
    const QSize hint = widget->sizeHint();
    // A size hint is already in screen pixels, so it is used as it is, while given bounds are
    // scaled. No layout manages the controls, so this geometry holds until code sets another one.
    widget->setGeometry(Scaled(left), Scaled(top), width < 0 ? hint.width() : Scaled(width),
                        height < 0 ? hint.height() : Scaled(height));
    return widget;
}

// The text is passed to the constructor so that Place can measure it. The hint is taken once: a
// longer text set later does not widen the label, which is why the status bar's labels get
// explicit bounds.
QLabel* MakeLabel(QWidget* page, const char* name, int left, int top, const QString& text)
{
    return Place(new QLabel(text, page), name, left, top);
}

// Without width and height the box takes the size its caption needs. Where a size is given, a
// longer caption needs a larger width too.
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
    // Sent below its siblings, including those made earlier, so the frame neither covers the
    // controls standing inside it nor takes their mouse clicks.
    bevel->lower();
    return bevel;
}

// Builds a list whose rows are ticked rather than selected. Rows keep the order of the entries.
QListWidget* MakeCheckList(QWidget* page, const char* name, int left, int top, int width, int height,
                           const QStringList& entries)
{
    auto* list = Place(new QListWidget(page), name, left, top, width, height);
    for (const QString& entry : entries) {
        // Passing the list as parent appends the item and makes the list its owner.
        auto* item = new QListWidgetItem(entry, list);
        // Qt::ItemIsSelectable is left out on purpose: a row can be ticked but never highlighted.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        // An item without a check state draws no box at all, so the state is set even though it is
        // the unticked one.
        item->setCheckState(Qt::Unchecked);
    }
    return list;
}

QComboBox* MakeList(QWidget* page, const char* name, int left, int top, int width, const QStringList& entries)
{
    auto* list = new QComboBox(page);
    list->addItems(entries);
    // Qt makes the first entry current when entries go into an empty combo box. Clearing that
    // leaves the list blank until a setting or the user picks one, instead of showing a value
    // nobody chose.
    list->setCurrentIndex(-1);
    return Place(list, name, left, top, width);
}

// Counts from the first number up to and including the last, if the step lands on it: Numbers(5,
// 50, 5) gives "5", "10" and so on to "50", ten texts. The step must be positive, or the loop does
// not end; a start above the end gives an empty list.
QStringList Numbers(int from, int to, int step)
{
    QStringList texts;
    for (int n = from; n <= to; n += step)
        texts << QString::number(n);
    return texts;
}

// Tabs stand in the order of the calls, not of the numbers in the object names: TabSheet1,
// TabSheet2, TabSheet6, TabSheet4. The tab widget takes over the page as its child, so nobody else
// deletes it.
QWidget* AddPage(QTabWidget* pages, const char* name, const QString& caption)
{
    auto* page = new QWidget(pages);
    page->setObjectName(QString::fromLatin1(name));
    pages->addTab(page, caption);
    return page;
}

} // namespace

// Creates the controls and timers and stores them in the window's fields. ConnectHandlers uses
// those fields as signal senders, so it has to run after this. The order inside matters as well:
// resources, then font, then toolbar and tab widget, then the pages that go into it.
void TFormMain::BuildWindow()
{
    // Comes first because resource paths such as ":/mainwindow/icons/Emblem.png" cannot be opened
    // before the registration.
    InitIconResources();
    setObjectName(QStringLiteral("FormMain"));
    // A subclass of QWidget does not paint a style sheet's background unless this attribute is
    // set; Panel1 in the toolbar needs it for the same reason.
    setAttribute(Qt::WA_StyledBackground);
    setWindowTitle(QStringLiteral("Kalvora"));
    // Single fixed border: system menu and minimise only.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // At two thirds, 984 by 726 design pixels become 656 by 484 on screen. The size must stay
    // fixed, as the controls have absolute places and would not follow a resize.
    setFixedSize(Scaled(ClientWidth), Scaled(ClientHeight));
    // Set before any control is built. Children inherit the font, Place measures size hints with
    // it, and BuildToolbar derives its own font from it; set later, the labels would keep bounds
    // measured for another font.
    setFont(MainWindowFont());

    BuildToolbar();
    PageControl1 = Place(new QTabWidget(this), "PageControl1", 0, ToolbarHeight, ClientWidth,
                         ClientHeight - ToolbarHeight - StatusBarHeight);
    BuildSettingPage();
    BuildAlarmsPage();
    BuildPauseFilePage();
    BuildAboutPage();
    BuildStatusBar();

    // Both timers are owned by the window and are only set up here, not started. AlarmChecksRun
    // asks TimerAlarm whether it is active, so until something starts it an enabled alarm counts
    // as paused.
    TimerFetch = new QTimer(this);
    TimerFetch->setObjectName(QStringLiteral("TimerFetch"));
    TimerFetch->setInterval(60000);
    TimerAlarm = new QTimer(this);
    TimerAlarm->setObjectName(QStringLiteral("TimerAlarm"));
    // Fifteen seconds, which the text at the top of the alarms page also states; change the two
    // together.
    TimerAlarm->setInterval(15000);

    // The design states, replaced by the settings before the window first shows.
    chkMinimize->setChecked(true);
    chkSave->setChecked(true);
    // Index 0 is "Today", the first entry given to the group in BuildSettingPage. The pages must
    // therefore be built by now.
    RGFilter->SetItemIndex(0);
    edPausefile->setText(QStringLiteral("edPausefile"));
}

// Lays the buttons out in the strip above the pages. Left edges are design pixels within Panel1;
// each button is 64 high from top 5, so it ends at 69 and stays inside the strip's 74.
void TFormMain::BuildToolbar()
{
    Panel1 = Place(new QWidget(this), "Panel1", 0, 0, ClientWidth, ToolbarHeight);
    Panel1->setAttribute(Qt::WA_StyledBackground);
    // Starts from the window's font and changes only the pixel size, so the family follows
    // MainWindowFont.
    QFont toolbarFont = font();
    toolbarFont.setPixelSize(Scaled(24));
    // Captures by reference, which is fine because the helper is used only inside this method.
    const auto button = [&](const char* name, int left, const char* picture, const char* hint) {
        auto* speedButton = Place(new QToolButton(Panel1), name, left, 5, 70, 64);
        speedButton->setAutoRaise(true);
        speedButton->setFont(toolbarFont);
        speedButton->setIcon(ToolbarPicture(picture));
        speedButton->setIconSize(QSize(Scaled(50), Scaled(50)));
        speedButton->setToolTip(QString::fromUtf8(hint));
        return speedButton;
    };
    SpeedButton1 = button("SpeedButton1", 8, "Fetch",
                          "Open the news window to display the latest news items.\n"
                          "Downloads this week's calendar from the feed (or shows the saved week).");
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
        // Address of the window's own field, so that the loop below can both create the swatch and
        // store it where ConnectHandlers will look for it.
        TColorPanel** Panel;
        const char* Name;
        int Top, Height;
        const char* LabelName;
        // Only a first position: the loop moves the caption to its swatch's middle afterwards, so
        // editing this number does not shift the caption.
        int LabelTop;
        const char* Caption;
        // Whether the swatch gets the "Click to change color" tooltip; the column header's row
        // goes without.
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
    // Example for the first row: top 192 and height 42 become 128 and 28 on screen, so the swatch
    // covers rows 128 to 155 and its centre is 141. A caption 16 pixels high is then moved to 141
    // - 8 = 133.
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
    // The rows come straight from CurrencyCodes, in its order, so a code added to that table
    // appears here without further change.
    QStringList codes;
    for (const char* code : CurrencyCodes)
        codes << QString::fromLatin1(code);
    chkCountries = MakeCheckList(page, "chkCountries", 632, 218, 265, 240, codes);
    chkCountries->setToolTip(QStringLiteral("Select the currencies to be included in the news items"));

    MakeLabel(page, "Label16", 24, 494, QStringLiteral("News font"));
    // Created without entries. When it is filled, Qt makes the first font added the current one,
    // so the code that fills it has to set the wanted index afterwards.
    ComboBoxFonts = MakeList(page, "ComboBoxFonts", 24, 528, 278, {});
    MakeLabel(page, "Label17", 311, 494, QStringLiteral("Font size"));
    // The ranges of these lists bound what the user can pick: sizes 6 to 35, column space 5 to 50
    // in steps of 5, row space 4 to 30. ConnectHandlers ties each list to its field in
    // SharedValues.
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

// The two alarms have the same set of controls in two frames. What differs is the lead time
// offered: 1 to 10 minutes for the first, 2 to 20 for the second.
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
    chkKeepAlarms = MakeCheckBox(page, "chkKeepAlarms", 48, 510,
                                 QStringLiteral("Keep alarms while the overlay is hidden"), 470, 26);
    chkKeepAlarms->setToolTip(QStringLiteral("The alarms are checked also while the news window is hidden; a "
                                             "due alarm shows its picture and plays its sound on its own."));

    // Creates the button at left edge 0; the caller then moves it sideways and keeps its y. At 538
    // and 743, with a width of 195, the two buttons stand 10 design pixels apart.
    const auto testButton = [&](const char* name, int top, int height, const QString& caption,
                                const char* picture) {
        auto* button = Place(new QToolButton(page), name, 0, top, 195, height);
        button->setText(caption);
        button->setIcon(ToolbarPicture(picture));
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
    // Hidden explicitly, so it stays hidden when the window is shown, though ConnectHandlers still
    // connects it. It lies over chkKeepAlarms: the button spans 5 to 173 across and 491 to 551
    // down, the box starts at 48, 510. Making it visible would cover the box's start, so it would
    // need another place first.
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
    // Whatever text stands here is copied to Shared.PauseFilePath by the connection in
    // ConnectHandlers; the box itself is not the place other code has to read.
    edPausefile = Place(new QLineEdit(page), "edPausefile", 32, 216, 621, 33);
    SpeedButton12 = Place(new QPushButton(QStringLiteral("..."), page), "SpeedButton12", 663, 216, 35, 33);
}

void TFormMain::BuildAboutPage()
{
    TabSheet4 = AddPage(PageControl1, "TabSheet4", QStringLiteral("About"));
    QWidget* page = TabSheet4;

    Image3 = Place(new QLabel(page), "Image3", 24, 36, 158, 158);
    Image3->setAlignment(Qt::AlignCenter);
    // The emblem is decoded and scaled when the page is first opened, not at every start.
    connect(PageControl1, &QTabWidget::currentChanged, Image3, [this](int index) {
        // The null check makes this run once: later visits find the picture in place. If the
        // result were null, the next visit would try again. An index of -1 gives a null page,
        // which never equals TabSheet4.
        if (PageControl1->widget(index) == TabSheet4 && Image3->pixmap().isNull())
            Image3->setPixmap(BuiltInPicture(QStringLiteral(":/mainwindow/icons/Emblem.png"))
                                  .scaled(Image3->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    });

    MakeBevel(page, "Bevel2", 192, 36, 710, 146);
    MakeLabel(page, "Label9", 216, 48, QStringLiteral("Kalvora developed by:"));
    MakeLabel(page, "Label10", 216, 83, QStringLiteral("The Kalvora developers"));
    QLabel* site = MakeLabel(page, "Label11", 216, 119,
                             QStringLiteral("<a href=\"https://kalvora.org/\">https://kalvora.org/</a>"));
    // Lets the label open the address in the system's browser itself. Without it a click would
    // merely emit linkActivated, which nothing here is connected to.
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

// Both labels are children of Panel2 and lie over its left part, while the panel's own text is
// aligned right. They end at 360 + 465 = 825 of 984 design pixels, which leaves 159 for that text.
void TFormMain::BuildStatusBar()
{
    Panel2 = Place(new QLabel(QStringLiteral("Panel2"), this), "Panel2", 0, ClientHeight - StatusBarHeight,
                   ClientWidth, StatusBarHeight);
    Panel2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Panel2->setFrameShape(QFrame::StyledPanel);
    // Starts empty, so its size hint says nothing about the texts to come; the bounds set next
    // replace it. Taking the top offset off twice leaves the same margin above and below.
    lblAlarm = MakeLabel(Panel2, "lblAlarm", 9, 5, QString());
    // Wide enough for "Alarms paused while the overlay is hidden".
    lblAlarm->setGeometry(lblAlarm->x(), lblAlarm->y(), Scaled(345), Panel2->height() - 2 * lblAlarm->y());
    // Between the time of the last alarm scan and the version.
    lblStatus = MakeLabel(Panel2, "lblStatus", 360, 5, QString());
    // Takes its height from lblAlarm, so that label must have its final bounds first.
    lblStatus->setGeometry(lblStatus->x(), lblStatus->y(), Scaled(465), lblAlarm->height());
}

// Each control to its handler, as the window was designed.
void TFormMain::ConnectHandlers()
{
    // Ties a swatch to the colour field it edits, given as a pointer to member. The inner lambda
    // copies the parameters because it runs long after this helper has returned. The flag is
    // handed on to ChooseColor.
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
    // Unlike the combo boxes below, itemChanged also fires when code ticks a row, once for each
    // row changed. Filling these lists after this point therefore calls RePaintIfVisible for each
    // change.
    for (QListWidget* list : {chkCountries, chkImpact})
        connect(list, &QListWidget::itemChanged, this, &TFormMain::RePaintIfVisible);
    connect(RGFilter, &TRadioGroup::Changed, this, &TFormMain::RePaintIfVisible);

    // Only the user's picks run these; selecting an entry by code does not.
    const auto number = [this](QComboBox* list, int SharedValues::*target, bool repaint) {
        // The copy of target and repaint is needed, as both are parameters that are gone when the
        // signal arrives.
        connect(list, &QComboBox::activated, this, [=, this] { PickNumber(list, target, repaint); });
    };
    number(ComboBoxSize, &SharedValues::NewsFontSize, true);
    number(ComboBoxSpace, &SharedValues::ColumnSpace, true);
    number(ComboBoxHeight, &SharedValues::RowSpace, true);
    // No repaint for the lead times: they concern the alarm scan, and CheckAndTriggerAlarms hands
    // Shared to ScanAlarms anew at each check.
    number(ComboBoxBeforeAlarm, &SharedValues::Alarm1LeadMinutes, false);
    number(ComboBoxBeforeAlarm2, &SharedValues::Alarm2LeadMinutes, false);
    connect(ComboBoxFonts, &QComboBox::activated, this,
            [this] { PickText(ComboBoxFonts, &SharedValues::NewsFontName); });
    connect(ComboDispDateFormat, &QComboBox::activated, this,
            [this] { PickText(ComboDispDateFormat, &SharedValues::DisplayDateFormat); });

    // textChanged, unlike textEdited, also fires when code sets the text, so a path filled in by
    // code reaches Shared as well as a typed one.
    connect(edPausefile, &QLineEdit::textChanged, this,
            [this](const QString& text) { Shared.PauseFilePath = text; });
    // The alarm checks' state shows at once when a box that decides it changes.
    connect(chkKeepAlarms, &QCheckBox::toggled, this, [this](bool on) {
        // AlarmChecksRun needs both the ticked box and a running timer, so ticking has to start a
        // stopped one. A timer already running is left alone, since start() would begin its 15
        // seconds again and delay the next scan. Unticking does not stop it; TimerAlarmTimer then
        // skips the scan while the overlay is hidden.
        if (on && !TimerAlarm->isActive())
            TimerAlarm->start();
        // Must follow the start. With alarm 1 enabled, the overlay hidden and the timer stopped,
        // ticking the box starts the timer, AlarmsPaused turns false and the paused text is
        // cleared; in the other order the text would stay.
        ShowAlarmState();
    });
    // With both alarms off AlarmsPaused is false, so unticking the last one also removes the
    // paused text from the status bar.
    for (QCheckBox* box : {chkAlarm, chkAlarm2})
        connect(box, &QCheckBox::toggled, this, &TFormMain::ShowAlarmState);
    // A trading program reads the file whether the overlay is shown or not.
    connect(chkPauseFile, &QCheckBox::toggled, this, [this](bool on) {
        // Writes at once when the box is ticked, so the file does not wait for another event.
        // Unticking writes nothing here.
        if (on)
            WritePauseFile();
    });

    // Commands and timers whose work can fail report it themselves.
    const auto command = [this](auto* sender, auto signal, void (TFormMain::*handler)()) {
        // Runs the handler inside Reported, with the sender and signal types left open because
        // both tool buttons and push buttons use it. The lambda takes no parameters, which drops
        // the bool that clicked sends. Connect a new button through this helper, or its failures
        // bypass Reported.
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
        // Timer and window live in one thread, where the default connection would call the handler
        // directly; the queued type has to be named to get the behaviour described above.
        connect(
            sender, &QTimer::timeout, this,
            [this, handler] { Reported([this, handler] { (this->*handler)(); }); }, Qt::QueuedConnection);
    };
    timer(TimerFetch, &TFormMain::TimerFetchTimer);
    // The handler can be entered again before an earlier call has returned: during a presentation
    // of 40 seconds the ticks at 15 and 30 seconds scan as well. CheckAndTriggerAlarms allows for
    // this by working from its own scan result once the scan is done; keep that when changing it.
    timer(TimerAlarm, &TFormMain::TimerAlarmTimer);
}
