// The main window's controls in their layouts: the toolbar, the pages "Setting", "Alarms", "Pause
// file" and "About", the status bar; and the connection of each control to its handler. At the
// default font the layouts' gaps and minimum sizes give the designed window (656 x 484 at 96 dpi); a
// larger font grows the controls that hold text, and the window with them.
#include "mainwindow/MainWindow.h"

#include "BuildSettings.h"
#include "desktop/Pictures.h"
#include "mainwindow/MainWindowParts.h"
#include "mainwindow/OneOffAlarmsSection.h"
#include "mainwindow/WeekPage.h"
#include "news/FeedRetrieval.h"
#include "news/Selections.h"
#include "session/AnnouncedAlarms.h"
#include "settings/SettingsModel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <array>
#include <initializer_list>
#include <vector>

// Builds the main window's widgets and ties them to the settings model and the window's commands.
// BuildWindow makes the frame with toolbar, tabs and status bar and fills the Setting page. The
// Alarms, Pause file and About pages stay empty widgets until a tab change runs BuildPage, which
// calls the page's builder and then ShowSettings to put in the model's values. Check boxes and
// filters write back through Settings.Edit, and button commands run inside Reported. A page's
// control pointers stay null until its builder has run, so code that walks over them must test for
// null.
static void InitIconResources()
{
    // The macro declares the resource's init function where it is expanded, so it must stand
    // outside every namespace. Moved into the unnamed namespace below, it would name a function
    // that does not exist and the link would fail.
    Q_INIT_RESOURCE(mainwindow); // resources of a static library are registered by hand
}

namespace {

// The least room between two columns of controls, also when a larger font widens them.
constexpr int ColumnGap = 6;
// The pictures of the toolbar and of the test buttons.
constexpr QSize ButtonPictureSize(33, 33);

// Hands back the same pointer with its concrete type, so a control can be created, named and
// stored in one expression. The name must be Latin-1.
template <class W> W* Named(W* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// The parent owns the label. QLabel detects rich text by itself, which is why the About page can
// pass an anchor tag as plain text and get a link.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text)
{
    return Named(new QLabel(text, parent), name);
}

// The widget is at least its designed size, and never smaller than what it shows needs.
void AtLeast(QWidget* widget, QSize designed)
{
    widget->ensurePolished(); // its size in the visual style
    // Takes the larger value in each direction: a designed 129 x 17 with a hint of 140 x 15 gives
    // 140 x 17. The hint is read once, so a box must already hold its controls when this is
    // called, and contents added later do not raise the minimum.
    widget->setMinimumSize(designed.expandedTo(widget->sizeHint()));
}

// A check box; designed, where given, is its size in the design, which its caption may outgrow.
QCheckBox* MakeCheckBox(QWidget* parent, const char* name, const QString& caption, QSize designed = {})
{
    auto* box = Named(new QCheckBox(caption, parent), name);
    // A default QSize is -1 x -1 and so not valid: a box made without a designed size keeps the
    // size its caption asks for.
    if (designed.isValid())
        AtLeast(box, designed);
    return box;
}

// A list of entries whose designed width grows with the font.
QComboBox* MakeList(QWidget* parent, const char* name, int width, const QStringList& entries)
{
    auto* list = Named(new QComboBox(parent), name);
    list->addItems(entries);
    // Adding entries to an empty combo box selects the first of them. Clearing that keeps the list
    // from showing a value the model does not hold before the model's own entry is selected.
    list->setCurrentIndex(-1);
    list->setMinimumWidth(TextScaled(*parent, width));
    return list;
}

// A sunken box round a group of controls, laid out by its column; once it holds them, AtLeast gives
// it its designed size.
QFrame* MakeBox(QWidget* parent, const char* name, QMargins margins, int spacing)
{
    auto* box = Named(new QFrame(parent), name);
    box->setFrameShape(QFrame::Box);
    box->setFrameShadow(QFrame::Sunken);
    box->setProperty("controlGroup", true); // the visual style draws these boxes by this mark
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(margins);
    column->setSpacing(spacing);
    return box;
}

// The unchecked cast holds only for a widget whose layout is a QVBoxLayout, as MakeBox gives its
// frames. Do not pass a page or a frame laid out in another way.
QVBoxLayout* ColumnOf(QWidget* box)
{
    return static_cast<QVBoxLayout*>(box->layout());
}

// Adds widget to column gap pixels below the item above, indent pixels in from the column's left,
// at its own size.
void Add(QBoxLayout* column, int gap, QWidget* widget, int indent = 0)
{
    // The spacing item comes on top of the column's own spacing, so gap is exact only in a column
    // whose spacing is 0, as MakeColumn leaves it.
    column->addSpacing(gap);
    if (indent == 0) {
        column->addWidget(widget, 0, Qt::AlignLeft | Qt::AlignTop);
        return;
    }
    // A vertical layout has one left margin for all its items, so an indented widget gets a row of
    // its own that carries the indent as its margin. The column takes ownership of the row.
    auto* row = new QHBoxLayout;
    row->setContentsMargins(indent, 0, 0, 0);
    row->addWidget(widget, 0, Qt::AlignLeft | Qt::AlignTop);
    column->addLayout(row);
}

// A nested layout is added without alignment and so gets the column's full width. Rows whose
// controls should stay together at the left therefore end in a stretch of their own.
void Add(QBoxLayout* column, int gap, QLayout* layout)
{
    column->addSpacing(gap);
    column->addLayout(layout);
}

// With a page, the column becomes that page's layout, which is also the mark BuildPage reads as
// "already built". With a null page the column has no owner until the caller adds it to another
// layout. The margins are set even when empty, since the style's default margins would otherwise
// apply.
QVBoxLayout* MakeColumn(QWidget* page, QMargins margins = {})
{
    auto* column = page != nullptr ? new QVBoxLayout(page) : new QVBoxLayout;
    column->setContentsMargins(margins);
    column->setSpacing(0);
    return column;
}

// The grid's columns start where the design has them (pixels from the grid's left) as long as their
// contents fit; the room to the right of the last goes unused.
void SetColumnStarts(QGridLayout* grid, std::initializer_list<int> starts)
{
    grid->setHorizontalSpacing(ColumnGap);
    const std::vector<int> at(starts);
    // A column's minimum is the distance to the next start less the gap: starts 0, 195, 408 give
    // 195 - 0 - 6 = 189 and 408 - 195 - 6 = 207. The last column has no next start and gets no
    // minimum. Comparing column + 1 with the size also keeps an empty list from wrapping below
    // zero.
    for (std::size_t column = 0; column + 1 < at.size(); ++column)
        grid->setColumnMinimumWidth(int(column), at[column + 1] - at[column] - ColumnGap);
    // This is the index one past the last column, 3 for three starts. That empty column takes the
    // spare width, so the real columns do not drift from their starts when the window is widened.
    grid->setColumnStretch(int(at.size()), 1);
}

// The upper end is included when the steps reach it: 5 to 50 by 5 gives ten entries, "5" to "50".
// The step must be positive, or the loop does not end.
QStringList Numbers(int from, int to, int step)
{
    QStringList texts;
    for (int n = from; n <= to; n += step)
        texts << QString::number(n);
    return texts;
}

// The page gets no layout here, and must not, because BuildPage takes a page with a layout as
// built. The order of the calls is the order of the tabs.
QWidget* AddPage(QTabWidget* pages, const char* name, const QString& caption)
{
    auto* page = Named(new QWidget(pages), name);
    pages->addTab(page, caption);
    return page;
}

// Controls made after their page was shown are shown with it at once, not from the event loop.
void ShowBuiltControls(QWidget* page)
{
    // Direct children are enough, since showing a widget also shows the children inside it. A
    // widget that had setVisible called on it carries the tested attribute and is passed over;
    // without that test the hidden diagnostic buttons of the Alarms page would appear.
    for (QWidget* child : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!child->testAttribute(Qt::WA_WState_ExplicitShowHide))
            child->show();
}

// A path as the system writes it, in a field that shows it whole by scrolling and lets it be
// selected and copied.
QLineEdit* MakePathField(QWidget* parent, const char* name)
{
    auto* field = Named(new QLineEdit(parent), name);
    field->setReadOnly(true);
    field->setMinimumWidth(TextScaled(*parent, 200));
    return field;
}

} // namespace

void MainWindow::BuildWindow()
{
    // This comes before BuildToolbar because a picture in the "mainwindow" resource cannot be
    // found under its ":/" path until the resource is registered.
    InitIconResources();
    setObjectName(QStringLiteral("mainWindow"));
    // Qt does not draw a style sheet's background on a QWidget subclass unless this attribute is
    // set.
    setAttribute(Qt::WA_StyledBackground);
    setWindowTitle(QStringLiteral("Kalvora"));
    // A resizable border with system menu and minimise; a maximised window would show nothing more.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);

    auto* window = MakeColumn(this);
    BuildToolbar();
    window->addWidget(Toolbar);
    Pages = Named(new QTabWidget(this), "pages");
    // The stretch gives extra height to the pages, so the toolbar and the status bar keep theirs
    // when the window is made taller.
    window->addWidget(Pages, 1);
    BuildStatusBar();
    window->addWidget(StatusBar);

    SettingPage = AddPage(Pages, "settingPage", QStringLiteral("Setting"));
    // One tab exists at this point, so the index passed is 1, between Setting and Alarms. The page
    // works on the session and gets its choosers and its error report from this window's hooks.
    InsertWeekTab(Pages, Pages->count(), Run, {Hooks.ExportFileChooser, Hooks.ChooseLead, Hooks.ErrorReport});
    AlarmsPage = AddPage(Pages, "alarmsPage", QStringLiteral("Alarms"));
    PauseFilePage = AddPage(Pages, "pauseFilePage", QStringLiteral("Pause file"));
    AboutPage = AddPage(Pages, "aboutPage", QStringLiteral("About"));
    BuildSettingPage();
    // Connected only after the tabs are in and the first page is built. Adding the first tab makes
    // it current and emits this signal, and BuildPage has no branch that would build the Setting
    // page.
    connect(Pages, &QTabWidget::currentChanged, this, &MainWindow::BuildPage);
    // The window opens at its least size: the designed one at the default font.
    resize(minimumSizeHint());
}

// Runs on every change of tab but builds a page once. Pages are told apart by pointer, not by
// index, so inserting or moving a tab does not break the choice.
void MainWindow::BuildPage(int index)
{
    QWidget* page = Pages->widget(index);
    // The index is -1 when no tab is current, and widget() then returns null. Each page builder
    // starts by giving its page a layout, so an existing layout means there is nothing left to
    // build and the values are not loaded again.
    if (page == nullptr || page->layout() != nullptr)
        return;
    if (page == AlarmsPage)
        BuildAlarmsPage();
    else if (page == PauseFilePage)
        BuildPauseFilePage();
    else if (page == AboutPage)
        BuildAboutPage();
    ShowBuiltControls(page);
    // The new controls start unchecked or without a selected entry and are already connected.
    // ShowSettings must therefore fill them without running their handlers, or the blank state
    // could be written over the settings.
    ShowSettings();
}

// The connection keeps its own copy of run, so callers can pass a temporary lambda, and it ends
// when the window is destroyed. What the lambda captures must live as long as the window. The
// result of Reported is dropped because a click has no further step that depends on success.
void MainWindow::ConnectCommand(QAbstractButton* button, std::function<void()> run)
{
    // Commands whose work can fail report it themselves.
    connect(button, &QAbstractButton::clicked, this, [this, run = std::move(run)] { Reported(run); });
}

void MainWindow::BuildToolbar()
{
    Toolbar = Named(new QWidget(this), "toolbar");
    Toolbar->setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(Toolbar);
    row->setContentsMargins(5, 3, 6, 3);
    row->setSpacing(0);
    const auto button = [this](const char* name, const char* picture, const char* hint) {
        auto* toolButton = Named(new QToolButton(Toolbar), name);
        toolButton->setAutoRaise(true);
        toolButton->setIcon(ToolbarPicture(picture));
        toolButton->setIconSize(ButtonPictureSize);
        toolButton->setFixedSize(47, 43); // a picture only: the font changes nothing
        toolButton->setToolTip(QString::fromUtf8(hint));
        return toolButton;
    };
    FetchButton = button("fetchButton", "Fetch",
                         "Open the news window to display the latest news items.\n"
                         "Downloads this week's calendar from the feed (or shows the saved week).");
    RefreshButton = button("refreshButton", "Refresh", "Refresh the news items color and redraw the canvas.");
    CloseOverlayButton = button("closeOverlayButton", "Close", "Close the news window.");
    LockButton = button("lockButton", "Unlock",
                        "Lock/unlock the news window to follow the underlying application at its current "
                        "position.");
    SaveButton = button("saveButton", "Save", "Save all settings now.");
    row->addWidget(FetchButton);
    row->addSpacing(3);
    row->addWidget(RefreshButton);
    row->addSpacing(4);
    row->addWidget(CloseOverlayButton);
    // The stretch splits the row: fetch, refresh and close stay at the left and lock and save at
    // the right, whatever the window's width.
    row->addStretch();
    row->addWidget(LockButton);
    row->addSpacing(6);
    row->addWidget(SaveButton);

    ConnectCommand(FetchButton, [this] { Fetch(); });
    ConnectCommand(SaveButton, [this] { SaveNow(); });
    ConnectCommand(RefreshButton, [this] { RepaintOverlay(); });
    ConnectCommand(CloseOverlayButton, [this] { CloseOverlay(); });
    ConnectCommand(LockButton, [this] { ToggleFollow(); });
}

// Creates the controls first and connects nearly all of them at the end, so that filling lists and
// setting sizes does not reach the model as a user's change. The connections copy the control
// pointers, so moving them above the creation would hand them null. The outline box is the
// exception: it is a local and is bound where it is made.
void MainWindow::BuildSettingPage()
{
    QWidget* page = SettingPage;
    auto* pageColumn = MakeColumn(page, {13, 16, 19, 7});

    // Three columns: the start options and the colours, the period and the fields shown, the filters.
    auto* columns = new QGridLayout;
    SetColumnStarts(columns, {0, 195, 408});
    auto* left = MakeColumn(nullptr);
    auto* middle = MakeColumn(nullptr);
    auto* right = MakeColumn(nullptr);
    // Top alignment keeps the three columns level at their upper edge although their contents
    // differ in height.
    columns->addLayout(left, 0, 0, Qt::AlignTop);
    columns->addLayout(middle, 0, 1, Qt::AlignTop);
    columns->addLayout(right, 0, 2, Qt::AlignTop);
    pageColumn->addLayout(columns);

    AutoMinimizeBox = MakeCheckBox(page, "autoMinimizeBox", QStringLiteral("Auto minimize"), {129, 17});
    AutoMinimizeBox->setToolTip(
        QStringLiteral("Auto minimize ensures that only the news window stays open automatically."));
    AutostartBox = MakeCheckBox(page, "autostartBox", QStringLiteral("Autostart"), {113, 17});
    AutostartBox->setToolTip(
        QStringLiteral("Autostart automatically fetches the news on startup and opens the news window."));
    SaveOnExitBox = MakeCheckBox(page, "saveOnExitBox", QStringLiteral("Save settings on exit"), {145, 17});
    // Bound to its setting here, both ways: the box shows the model, a click edits it.
    QCheckBox* outlineBox = MakeCheckBox(page, "outlineTextBox", QStringLiteral("Outline text"), {113, 17});
    outlineBox->setToolTip(
        QStringLiteral("A dark outline round the news text keeps it readable over any chart."));
    const auto showOutline = [this, outlineBox] {
        // Without the blocker, showing the model's value would emit toggled and come back as an
        // edit of the model. It covers this box alone and ends with the lambda.
        const QSignalBlocker quiet(outlineBox);
        outlineBox->setChecked(Settings.Values().Display.OutlineText);
    };
    // Changed reports later changes only, so the value the model holds now has to be shown once by
    // hand.
    showOutline();
    // The box is the context object here, so the connection ends with the box and the lambda
    // cannot run on a deleted one.
    connect(&Settings, &SettingsModel::Changed, outlineBox, showOutline);
    connect(outlineBox, &QCheckBox::toggled, this, [this](bool on) {
        Settings.Edit([on](SettingValues& values) { values.Display.OutlineText = on; });
    });
    SaveOnExitBox->setToolTip(
        QStringLiteral("Save on exit saves all settings when the application is closed."));
    Add(left, 2, AutoMinimizeBox, 3);
    Add(left, 6, AutostartBox, 3);
    Add(left, 3, outlineBox, 3);
    Add(left, 3, SaveOnExitBox, 3);
    Add(left, 15, MakeLabel(page, "transparencyNote", QStringLiteral("Black text will be transparent.")));

    // One colour swatch with its caption. Panel is the address of the window's own member, through
    // which the loop stores the swatch it makes. Hint says whether the swatch gets the "Click to
    // change color" tooltip; the column header's swatch goes without.
    struct PanelRow
    {
        ColourPanel** Panel;
        const char* Name;
        const char* LabelName;
        const char* Caption;
        bool Hint;
    };
    const std::array<PanelRow, 6> rows{{
        {&HighColourPanel, "highColourPanel", "highColourCaption", "Color High impact news", true},
        {&MediumColourPanel, "mediumColourPanel", "mediumColourCaption", "Color Medium impact news", true},
        {&LowColourPanel, "lowColourPanel", "lowColourCaption", "Color Low impact news", true},
        {&OldColourPanel, "oldColourPanel", "oldColourCaption", "Color Old news", true},
        {&StatusColourPanel, "statusColourPanel", "statusColourCaption", "Color status header", true},
        {&ColumnTitleColourPanel, "columnTitleColourPanel", "columnTitleColourCaption", "Color column header",
         false},
    }};
    // Swatches of one size at an even pitch, with a gap between them; each caption at its swatch.
    int gap = 1;
    for (const PanelRow& row : rows) {
        *row.Panel = Named(new ColourPanel(page), row.Name);
        (*row.Panel)->setFixedSize(34, 28);
        if (row.Hint)
            (*row.Panel)->setToolTip(QStringLiteral("Click to change color"));
        // The colour chooser's title, and what a screen reader says.
        (*row.Panel)->setAccessibleName(QString::fromUtf8(row.Caption));
        auto* line = new QHBoxLayout;
        line->setSpacing(6);
        line->addWidget(*row.Panel);
        line->addWidget(MakeLabel(page, row.LabelName, QString::fromUtf8(row.Caption)), 0, Qt::AlignVCenter);
        line->addStretch();
        Add(left, gap, line);
        // The first swatch sits 1 pixel below the note and the others 4 pixels below the one
        // before: at a height of 28 they repeat every 32 pixels, as long as no caption is taller
        // than its swatch.
        gap = 4;
    }

    // The order of these entries is part of the settings: the selected index is stored as the
    // period filter, 0 for Today, 1 for Today and tomorrow, 2 for all three days. Reordering them
    // would change what stored settings mean.
    PeriodGroup = Named(new RadioGroup(QStringLiteral("Show"),
                                       {QStringLiteral("Today"), QStringLiteral("Today and tomorrow"),
                                        QStringLiteral("Yesterday, today and tomorrow")},
                                       page),
                        "periodGroup");
    AtLeast(PeriodGroup, {207, 95});
    PeriodGroup->setToolTip(
        QStringLiteral("Select the period during which the news items will be displayed."));
    Add(middle, 2, PeriodGroup);
    Add(middle, 6, MakeLabel(page, "columnsCaption", QStringLiteral("Select fields to display")), 10);
    QFrame* fields = MakeBox(page, "columnsFrame", {16, 8, 8, 8}, 9);
    ShowColumnTitlesBox = MakeCheckBox(fields, "showColumnTitlesBox", QStringLiteral("Show column titles"));
    ShowImpactBox = MakeCheckBox(fields, "showImpactBox", QStringLiteral("Show Impact field"));
    ShowDateBox = MakeCheckBox(fields, "showDateBox", QStringLiteral("Show Date field"));
    ShowCurrencyBox = MakeCheckBox(fields, "showCurrencyBox", QStringLiteral("Show Currency field"));
    ShowForecastBox = MakeCheckBox(fields, "showForecastBox", QStringLiteral("Show Forecast field"));
    ShowPreviousBox = MakeCheckBox(fields, "showPreviousBox", QStringLiteral("Show Previous field"));
    for (QCheckBox* box :
         {ShowColumnTitlesBox, ShowImpactBox, ShowDateBox, ShowCurrencyBox, ShowForecastBox, ShowPreviousBox})
        ColumnOf(fields)->addWidget(box, 0, Qt::AlignLeft);
    // Takes up the height that the minimum size below adds beyond the boxes' own need, so the
    // boxes stay packed at the top instead of spreading out.
    ColumnOf(fields)->addStretch();
    AtLeast(fields, {207, 163});
    Add(middle, 9, fields);

    Add(right, 0, MakeLabel(page, "impactCaption", QStringLiteral("Filter Impact")));
    // The row number is the index into Selections::Impact when an entry is ticked: 0 high, 1
    // medium, 2 low. The texts can change freely, their order cannot.
    ImpactList = Named(new CheckList({177, 64},
                                     {QStringLiteral("High impact"), QStringLiteral("Medium impact"),
                                      QStringLiteral("Low impact")},
                                     page),
                       "impactList");
    Add(right, 18, ImpactList);
    Add(right, 7, MakeLabel(page, "currencyCaption", QStringLiteral("Filter Currency")));
    QStringList codes;
    // The rows follow CurrencyCodes, and row n is written to element n of Selections::Countries,
    // so the table and that array must keep the same order.
    for (const char* code : CurrencyCodes)
        codes << QString::fromLatin1(code);
    CurrencyList = Named(new CheckList({177, 160}, codes, page), "currencyList");
    CurrencyList->setToolTip(QStringLiteral("Select the currencies to be included in the news items"));
    Add(right, 12, CurrencyList);

    // The overlay's font and spacing in a row of captioned lists.
    auto* lists = new QGridLayout;
    lists->setContentsMargins(3, 0, 0, 0);
    lists->setVerticalSpacing(9);
    // The starts leave room for the designed list widths below: the second column is 287 - 191 - 6
    // = 90 pixels for a list of 89, the third 384 - 287 - 6 = 91 for one of 81.
    SetColumnStarts(lists, {0, 191, 287, 384, 472});
    FontList = MakeList(page, "fontList", 185, {});
    // Room for a family name of some length, not for the longest installed.
    FontList->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    FontList->setMinimumContentsLength(12);
    FontList->setIconSize(QSize(0, 0)); // no entry has a picture: no room for one
    FontSizeList = MakeList(page, "fontSizeList", 89, Numbers(6, 35, 1));
    ColumnSpaceList = MakeList(page, "columnSpaceList", 81, Numbers(5, 50, 5));
    RowSpaceList = MakeList(page, "rowSpaceList", 81, Numbers(4, 30, 1));
    DateFormatList =
        MakeList(page, "dateFormatList", 145,
                 {QStringLiteral("DD.MM.YYYY"), QStringLiteral("MM.DD.YYYY"), QStringLiteral("YYYY-MM-DD"),
                  QStringLiteral("DD.MM"), QStringLiteral("MM.DD"), QStringLiteral("DD")});
    const std::pair<const char*, const char*> captions[] = {
        {"fontCaption", "News font"},
        {"fontSizeCaption", "Font size"},
        {"columnSpaceCaption", "Column space"},
        {"rowSpaceCaption", "Row space"},
        {"dateFormatCaption", "Display date format"},
    };
    QComboBox* captioned[] = {FontList, FontSizeList, ColumnSpaceList, RowSpaceList, DateFormatList};
    // The captions, the lists and the column starts above are matched by position, and the count
    // of 5 is written out here. A further list needs an entry in all three and a new count.
    for (int column = 0; column < 5; ++column) {
        lists->addWidget(MakeLabel(page, captions[column].first, QString::fromUtf8(captions[column].second)),
                         0, column, Qt::AlignLeft);
        lists->addWidget(captioned[column], 1, column, Qt::AlignLeft);
    }
    Add(pageColumn, 13, lists);
    // Room for what the Alarms page has below the Setting page's height, so that building that page
    // later does not make the window grow.
    pageColumn->addSpacing(OneOffAlarmsSection::RoomBelow(font()));
    pageColumn->addStretch();

    // Binds a swatch to the colour field it edits. The pointer is copied when the connection is
    // made, so this must come after the loop that creates the swatches.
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
    ConnectSelectionBoxes(page);
    // The field is a template parameter because the two selections are separate members whose
    // array types may differ. Each list must have no more rows than its array has elements, since
    // the row is used as the index unchecked.
    const auto checkList = [this](QListWidget* list, auto field) {
        // itemChanged also fires when code changes an item, not just on a click, so whatever shows
        // the model in these lists has to block their signals. A change other than the tick merely
        // writes the same state again.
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
    ConnectOwnBox(AutoMinimizeBox, &SettingValues::MinimizeOnNews);
    ConnectOwnBox(AutostartBox, &SettingValues::Autostart);
    ConnectOwnBox(SaveOnExitBox, &SettingValues::SaveOnExit);
    ConnectNumberList(FontSizeList, &DisplaySettings::NewsFontSize);
    ConnectNumberList(ColumnSpaceList, &DisplaySettings::ColumnSpace);
    ConnectNumberList(RowSpaceList, &DisplaySettings::RowSpace);
    // Only the user's picks run these; selecting an entry by code does not.
    connect(FontList, &QComboBox::activated, this,
            [this] { PickText(FontList, &DisplaySettings::NewsFontName); });
    connect(DateFormatList, &QComboBox::activated, this,
            [this] { PickText(DateFormatList, &DisplaySettings::DisplayDateFormat); });
}

// Both alarms are built by one loop over a table that names each control and says which member
// receives it, so a change to the loop changes both alarms. The lead times differ: 1 to 10 minutes
// for alarm 1, 2 to 20 for alarm 2.
void MainWindow::BuildAlarmsPage()
{
    QWidget* page = AlarmsPage;
    auto* pageColumn = MakeColumn(page, {16, 3, 13, 11});
    Add(pageColumn, 0,
        MakeLabel(page, "alarmsNote",
                  QStringLiteral("If the alarm is enabled, it scan the news every 15 seconds and trigger the "
                                 "alarms if needed.")),
        139);

    struct AlarmControls
    {
        const char* Caption;
        const char* CaptionName;
        const char* FrameName;
        const char* LeadCaptionName;
        // A reference to the window's member, so assigning to it in the loop sets that member,
        // even though the table is const. Kinds uses pointers for the same purpose, because an
        // array cannot hold references.
        QCheckBox*& Box;
        const char* BoxName;
        const char* BoxCaption;
        QComboBox*& LeadList;
        const char* LeadListName;
        QStringList LeadEntries;
        std::array<QCheckBox**, 5> Kinds; // visual, sound, high, medium, low
        std::array<const char*, 5> KindNames;
    };
    const AlarmControls alarms[] = {
        {"Alarm 1",
         "alarm1Caption",
         "alarm1Frame",
         "alarm1LeadCaption",
         Alarm1Box,
         "alarm1Box",
         "Enable alarm 1",
         Alarm1LeadList,
         "alarm1LeadList",
         Numbers(1, 10, 1),
         {&Alarm1VisualBox, &Alarm1SoundBox, &Alarm1HighBox, &Alarm1MediumBox, &Alarm1LowBox},
         {"alarm1VisualBox", "alarm1SoundBox", "alarm1HighBox", "alarm1MediumBox", "alarm1LowBox"}},
        {"Alarm 2",
         "alarm2Caption",
         "alarm2Frame",
         "alarm2LeadCaption",
         Alarm2Box,
         "alarm2Box",
         "Enable alarm 2",
         Alarm2LeadList,
         "alarm2LeadList",
         Numbers(2, 20, 1),
         {&Alarm2VisualBox, &Alarm2SoundBox, &Alarm2HighBox, &Alarm2MediumBox, &Alarm2LowBox},
         {"alarm2VisualBox", "alarm2SoundBox", "alarm2HighBox", "alarm2MediumBox", "alarm2LowBox"}},
    };
    // In the order of AlarmControls::Kinds; captions, names, cells and controls are matched by
    // index.
    const char* kindCaptions[] = {"Visual alarm", "Sound alarm", "Alert High impact news",
                                  "Alert Medium impact news", "Alert Low impact news"};
    // Where each kind stands in the box's grid: (row, column).
    const std::pair<int, int> kindCells[] = {{1, 2}, {2, 2}, {1, 3}, {2, 3}, {3, 3}};
    int gap = 15;
    for (const AlarmControls& alarm : alarms) {
        Add(pageColumn, gap, MakeLabel(page, alarm.CaptionName, QString::fromLatin1(alarm.Caption)), 16);
        // The frame's column has no margins or spacing because the grid placed in it brings its
        // own.
        QFrame* box = MakeBox(page, alarm.FrameName, {}, 0);
        auto* grid = new QGridLayout;
        grid->setContentsMargins(15, 16, 20, 13);
        grid->setVerticalSpacing(4);
        SetColumnStarts(grid, {0, 128, 291, 416});
        // Row 0 holds just the caption of the lead time list. The fixed minimum heights keep the
        // check boxes in line across the columns.
        grid->setRowMinimumHeight(0, 18);
        for (int row = 1; row <= 3; ++row)
            grid->setRowMinimumHeight(row, 20);
        ColumnOf(box)->addLayout(grid);
        grid->addWidget(MakeLabel(box, alarm.LeadCaptionName, QStringLiteral("Minutes before news")), 0, 1,
                        Qt::AlignLeft | Qt::AlignTop);
        alarm.Box = MakeCheckBox(box, alarm.BoxName, QString::fromLatin1(alarm.BoxCaption));
        grid->addWidget(alarm.Box, 1, 0, Qt::AlignLeft | Qt::AlignVCenter);
        alarm.LeadList = MakeList(box, alarm.LeadListName, 104, alarm.LeadEntries);
        grid->addWidget(alarm.LeadList, 1, 1, Qt::AlignLeft | Qt::AlignTop);
        // For example kind 3, the medium impact box, goes to row 2, column 3, between high in row
        // 1 and low in row 3; the visual and sound boxes share column 2.
        for (std::size_t kind = 0; kind < alarm.Kinds.size(); ++kind) {
            *alarm.Kinds[kind] =
                MakeCheckBox(box, alarm.KindNames[kind], QString::fromLatin1(kindCaptions[kind]));
            grid->addWidget(*alarm.Kinds[kind], kindCells[kind].first, kindCells[kind].second,
                            Qt::AlignLeft | Qt::AlignTop);
        }
        AtLeast(box, {615, 121});
        Add(pageColumn, 2, box);
        // The first alarm stands 15 pixels below the note, the second 6 pixels below the first
        // alarm's box.
        gap = 6;
    }

    KeepAlarmsBox = MakeCheckBox(page, "keepAlarmsBox",
                                 QStringLiteral("Keep alarms while the overlay is hidden"), {313, 17});
    KeepAlarmsBox->setToolTip(QStringLiteral("The alarms are checked also while the news window is hidden; a "
                                             "due alarm shows its picture and plays its sound on its own."));
    // Unlike the toolbar's buttons these carry text, so their size is a minimum that a larger font
    // can exceed, not a fixed one.
    const auto testButton = [page](const char* name, const QString& caption, const char* picture) {
        auto* button = Named(new QToolButton(page), name);
        button->setText(caption);
        button->setIcon(ToolbarPicture(picture));
        button->setIconSize(ButtonPictureSize);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        AtLeast(button, {130, 39});
        return button;
    };
    TestAlarm1Button = testButton("testAlarm1Button", QStringLiteral("Test alarm 1"), "Alarmclock1");
    TestAlarm2Button = testButton("testAlarm2Button", QStringLiteral("Test alarm 2"), "Alarmclock2");
    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(16, 0, 0, 0);
    bottom->setSpacing(0);
    bottom->addWidget(KeepAlarmsBox, 0, Qt::AlignVCenter);
    bottom->addSpacing(14);
    bottom->addWidget(TestAlarm1Button);
    bottom->addSpacing(ColumnGap);
    bottom->addWidget(TestAlarm2Button);
    bottom->addStretch();
    Add(pageColumn, 17, bottom);
    // The one-off alarms set from an event's menu, each removable.
    pageColumn->addSpacing(OneOffAlarmsSection::Gap);
    pageColumn->addWidget(new OneOffAlarmsSection(Run, page));
    pageColumn->addStretch();

    // Diagnostic commands, never shown.
    AddTestNewsButton = Named(new QPushButton(QStringLiteral("Add news"), page), "addTestNewsButton");
    // The explicit call matters: it sets the attribute by which ShowBuiltControls leaves this
    // button alone. The button is in no layout and so takes no room, but it can still be clicked
    // by code.
    AddTestNewsButton->setVisible(false);
    ScanAlarmsButton = Named(new QPushButton(QStringLiteral("Test alarm"), page), "scanAlarmsButton");
    ScanAlarmsButton->setVisible(false);

    // The Setting page made this call for its own boxes. This one connects the boxes inside the
    // Alarms page, which did not exist then.
    ConnectSelectionBoxes(page);
    ConnectOwnBox(KeepAlarmsBox, &SettingValues::KeepAlarmsWhileHidden);
    ConnectNumberList(Alarm1LeadList, &DisplaySettings::Alarm1LeadMinutes);
    ConnectNumberList(Alarm2LeadList, &DisplaySettings::Alarm2LeadMinutes);
    ConnectCommand(TestAlarm1Button, [this] { TestAlarm(1); });
    ConnectCommand(TestAlarm2Button, [this] { TestAlarm(2); });
    ConnectCommand(AddTestNewsButton, [this] { AddTestNews(); });
    ConnectCommand(ScanAlarmsButton, [this] { ScanAlarms(); });
}

void MainWindow::BuildPauseFilePage()
{
    QWidget* page = PauseFilePage;
    auto* pageColumn = MakeColumn(page, {21, 24, 21, 10});
    Add(pageColumn, 0,
        MakeLabel(page, "pauseFileNote",
                  QStringLiteral("This section is to generate pause files for trading bots.")));
    Add(pageColumn, 1,
        MakeLabel(page, "pauseFileNote2",
                  QStringLiteral("If you are not using a bot then disregard these settings.")));
    PauseFileBox = MakeCheckBox(page, "pauseFileBox", QStringLiteral("Generate pause file"), {227, 17});
    Add(pageColumn, 27, PauseFileBox);
    Add(pageColumn, 31, MakeLabel(page, "pauseFileCaption", QStringLiteral("Pause file")));
    PauseFilePathEdit = Named(new QLineEdit(page), "pauseFilePathEdit");
    AtLeast(PauseFilePathEdit, {TextScaled(*page, 414), 22});
    ChoosePauseFileButton = Named(new QPushButton(QStringLiteral("..."), page), "choosePauseFileButton");
    AtLeast(ChoosePauseFileButton, {23, 22});
    auto* path = new QHBoxLayout;
    path->setSpacing(7);
    path->addWidget(PauseFilePathEdit);
    path->addWidget(ChoosePauseFileButton);
    path->addStretch();
    Add(pageColumn, 2, path);
    pageColumn->addStretch();

    ConnectOwnBox(PauseFileBox, &SettingValues::PauseFileEnabled);
    // textChanged fires at each keystroke and also when code sets the text, so the model follows
    // partly typed paths without waiting for Enter, and showing the model's path here needs the
    // signals blocked. The text is captured by reference, so Edit has to run the function before
    // it returns.
    connect(PauseFilePathEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
        Settings.Edit([&text](SettingValues& values) { values.PauseFilePath = text; });
    });
    ConnectCommand(ChoosePauseFileButton, [this] { ChoosePauseFile(); });
}

void MainWindow::BuildAboutPage()
{
    QWidget* page = AboutPage;
    auto* pageColumn = MakeColumn(page, {16, 24, 16, 8});

    auto* top = new QHBoxLayout;
    top->setSpacing(7);
    Emblem = Named(new QLabel(page), "emblem");
    // The size must be fixed before the picture is set, because the scaling below reads it from
    // the label: the emblem is fitted into 105 x 105 with its proportions kept.
    Emblem->setFixedSize(105, 105);
    Emblem->setAlignment(Qt::AlignCenter);
    // Decoded and scaled only now that the page is opened, not at every start.
    Emblem->setPixmap(BuiltInPicture(QStringLiteral(":/mainwindow/icons/Emblem.png"))
                          .scaled(Emblem->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    top->addWidget(Emblem, 0, Qt::AlignTop);
    auto* frames = MakeColumn(nullptr);
    frames->setSpacing(6);
    QFrame* author = MakeBox(page, "authorFrame", {15, 7, 15, 7}, 9);
    QLabel* site = MakeLabel(author, "websiteLink",
                             QStringLiteral("<a href=\"https://kalvora.org/\">https://kalvora.org/</a>"));
    // Without this a click on the link would just emit a signal, to which nothing here is
    // connected.
    site->setOpenExternalLinks(true);
    for (QLabel* line : {MakeLabel(author, "authorCaption", QStringLiteral("Kalvora developed by:")),
                         MakeLabel(author, "authorName", QStringLiteral("The Kalvora developers")), site})
        ColumnOf(author)->addWidget(line, 0, Qt::AlignLeft);
    ColumnOf(author)->addStretch();
    AtLeast(author, {473, 97});
    QFrame* story = MakeBox(page, "storyFrame", {15, 16, 15, 7}, 9);
    for (QLabel* line :
         {MakeLabel(story, "storyLine1",
                    QStringLiteral("Kalvora is a personal project developed for my own use")),
          MakeLabel(story, "storyLine2",
                    QStringLiteral("to stay updated with the latest news in real time.")),
          MakeLabel(story, "storyLine3",
                    QStringLiteral("After refining it, I decided to share it with the community."))})
        ColumnOf(story)->addWidget(line, 0, Qt::AlignLeft);
    ColumnOf(story)->addStretch();
    AtLeast(story, {473, 98});
    frames->addWidget(author, 0, Qt::AlignLeft);
    frames->addWidget(story, 0, Qt::AlignLeft);
    top->addLayout(frames);
    top->addStretch();
    pageColumn->addLayout(top);

    QLabel* donation = MakeLabel(
        page, "donationLink",
        QStringLiteral(
            "<a href=\"https://kalvora.org/donate\">If you enjoy my software, consider making a donation "
            "to help keep it free and updated</a>"));
    donation->setOpenExternalLinks(true);
    // The indent of 112 is the emblem's width of 105 plus the row's spacing of 7, so the link
    // starts at the left edge of the two frames. It has to change along with either of them.
    Add(pageColumn, 23, donation, 112);

    // Where the program keeps its files, and the overlay's keys.
    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(16);
    auto* files = new QGridLayout;
    files->setHorizontalSpacing(ColumnGap);
    files->setVerticalSpacing(2);
    SettingsFileField = MakePathField(page, "settingsFileField");
    SavedWeekField = MakePathField(page, "savedWeekField");
    AnnouncedAlarmsField = MakePathField(page, "announcedAlarmsField");
    PauseFileField = MakePathField(page, "pauseFileField");
    PauseFileField->setPlaceholderText(QStringLiteral("None chosen (the Pause file page)"));
    const std::pair<const char*, const char*> fileCaptions[] = {
        {"settingsFileCaption", "Settings:"},
        {"savedWeekCaption", "Saved week:"},
        {"announcedAlarmsCaption", "Alarms announced:"},
        {"pauseFilePathCaption", "Pause file:"},
    };
    QLineEdit* fields[] = {SettingsFileField, SavedWeekField, AnnouncedAlarmsField, PauseFileField};
    // Captions and fields are matched by position, and the four rows are counted by hand.
    for (int row = 0; row < 4; ++row) {
        files->addWidget(
            MakeLabel(page, fileCaptions[row].first, QString::fromUtf8(fileCaptions[row].second)), row, 0);
        files->addWidget(fields[row], row, 1);
    }
    // These three paths follow from the folders, which are fixed for the life of the window, so
    // they are set once here. The pause file's path is a setting and may change, so its field is
    // not filled along with them.
    ShowPath(SettingsFileField, SettingsPath());
    ShowPath(SavedWeekField, NewsCachePath(Paths.DataFolder));
    ShowPath(AnnouncedAlarmsField, AnnouncedAlarmsPath(Paths.DataFolder));
    // The stretch lets the path fields take the spare width, while the column with the keys keeps
    // the width of its text.
    bottom->addLayout(files, 1);

    auto* keys = MakeColumn(nullptr);
    QLabel* keysCaption =
        MakeLabel(page, "overlayKeysCaption", QStringLiteral("Overlay keys (click its text first):"));
    QLabel* keysList = MakeLabel(page, "overlayKeys", OverlayKeysText().join(QLatin1Char('\n')));
    keysList->setTextInteractionFlags(Qt::TextSelectableByMouse);
    keys->addWidget(keysCaption);
    keys->addSpacing(2);
    keys->addWidget(keysList);
    keys->addStretch();
    OpenDataFolderButton =
        Named(new QPushButton(QStringLiteral("Open the data folder"), page), "openDataFolderButton");
    keys->addWidget(OpenDataFolderButton, 0, Qt::AlignLeft);
    bottom->addLayout(keys);
    Add(pageColumn, 10, bottom);
    pageColumn->addStretch();

    ConnectCommand(OpenDataFolderButton, [this] { OpenDataFolder(); });
}

// The bar is itself a label that draws the version at its right, and the alarm and status labels
// lie on top of it in a layout. The layout knows nothing of the bar's own text, so the room for it
// has to be kept free by hand.
void MainWindow::BuildStatusBar()
{
    StatusBar = Named(new QLabel(VersionCaption(KALVORA_VERSION_MAJOR, KALVORA_VERSION_MINOR,
                                                KALVORA_VERSION_PATCH, KALVORA_VERSION_TWEAK),
                                 this),
                      "statusBar");
    StatusBar->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    StatusBar->setFrameShape(QFrame::StyledPanel);
    AlarmLabel = MakeLabel(StatusBar, "alarmLabel", QString());
    // Wide enough for "Alarms paused while the overlay is hidden".
    AlarmLabel->setMinimumSize(TextScaled(*StatusBar, 230), TextScaled(*StatusBar, 23));
    // Between the time of the last alarm scan and the version, which the bar itself shows at its right.
    StatusLabel = MakeLabel(StatusBar, "statusLabel", QString());
    StatusLabel->setMinimumSize(TextScaled(*StatusBar, 312), TextScaled(*StatusBar, 23));
    auto* row = new QHBoxLayout(StatusBar);
    // The right margin is the version's width plus the gap: a text 90 pixels wide reserves 96. It
    // is measured once, after the text is set; a later change of text or font would need it
    // measured again.
    const int versionWidth = StatusBar->fontMetrics().horizontalAdvance(StatusBar->text()) + ColumnGap;
    row->setContentsMargins(5, 2, versionWidth, 2);
    row->setSpacing(4);
    row->addWidget(AlarmLabel);
    row->addWidget(StatusLabel);
    row->addStretch();
    // A label takes its size from its text; this one also holds the two labels.
    StatusBar->setMinimumSize(row->totalMinimumSize());
}

// Each check box that shows a selection, on page, changes it in the model.
void MainWindow::ConnectSelectionBoxes(const QWidget* page)
{
    // Goes through the whole table of selection boxes, whichever page they belong to, and picks
    // out those that are on this page.
    for (const SelectionBox& box : SelectionBoxes()) {
        QCheckBox* control = this->*box.Box;
        // Boxes of pages not yet built are null, and those of other pages are not inside page.
        // Skipping the latter keeps a box from being connected twice when the next page is built.
        if (control == nullptr || !page->isAncestorOf(control))
            continue;
        // The accessor is copied into the handler, which runs long after the loop variable is
        // gone. It is applied to the values Edit hands in, so no reference into the settings is
        // kept between clicks.
        connect(control, &QCheckBox::toggled, this, [this, field = box.Field](bool on) {
            Settings.Edit([&](SettingValues& values) { field(values.Selected) = on; });
        });
    }
}

// Serves the check boxes whose flag is a direct member of SettingValues, not a selection. toggled
// also fires when code sets the box, so showing the model in it must block its signals, unlike the
// lists, which react to activated.
void MainWindow::ConnectOwnBox(QCheckBox* box, bool SettingValues::*field)
{
    connect(box, &QCheckBox::toggled, this,
            [this, field](bool on) { Settings.Edit([&](SettingValues& values) { values.*field = on; }); });
}

// The list must exist before this call, since the handler keeps a copy of its pointer. The pointer
// to member names the field without fixing an object, so one handler serves the font size, the
// spacings and both lead times.
void MainWindow::ConnectNumberList(QComboBox* list, int DisplaySettings::*target)
{
    // Only the user's picks run this; selecting an entry by code does not.
    connect(list, &QComboBox::activated, this, [=, this] { PickNumber(list, target); });
}
