// The Week page: its table model and view, its controls, and the export; the rows and captions are
// news/WeekTable's, the file pausefile/WeekCalendarFile's.
#include "mainwindow/WeekPage.h"

#include "mainwindow/MainWindowParts.h"

#include "news/CalendarWeek.h"
#include "pausefile/WeekCalendarFile.h"
#include "session/Session.h"
#include "settings/SettingsModel.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QDir>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>

namespace {

// The days' bands, the next event's mark and the passed events' grey.
const QColor EvenDay(0xff, 0xff, 0xff);
const QColor OddDay(0xe9, 0xef, 0xf4);
const QColor NextMark(0xff, 0xf1, 0xb8);
const QColor PassedText(0x8a, 0x94, 0x9e);

// The page's file chooser when its hooks bring none. What it returns goes to ExportWeek unchanged.
QString ChooseExportFileInDialog(const QString& suggested)
{
    return ChooseSaveFileInDialog(suggested,
                                  {QStringLiteral("Export the week"),
                                   QStringLiteral("iCalendar files (*.ics)"), QStringLiteral("ics"), true});
}

} // namespace

// ---- The model

void WeekTableModel::SetRows(std::vector<WeekRow> rows)
{
    // The reset makes the view drop its current index and every old model index, which is why
    // Refresh notes what was selected before it calls this.
    beginResetModel();
    TableRows = std::move(rows);
    endResetModel();
}

int WeekTableModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells have no children here: Qt expects 0 for it, or the flat
    // table would look like a tree.
    return parent.isValid() ? 0 : int(TableRows.size());
}

int WeekTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant WeekTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const WeekRow& row = TableRows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole: {
        // The order must match enum Column, as must Titles in headerData: a new column needs a
        // place in all three. Pointers spare copying seven strings for each cell painted.
        const QString* cells[] = {&row.Day,   &row.Time,     &row.Currency, &row.Impact,
                                  &row.Title, &row.Forecast, &row.Previous};
        // The mark is added to the shown text only; the row's Time stays plain for other users of
        // Rows().
        if (index.column() == TimeColumn && row.Next)
            return QStringLiteral("▸ ") + row.Time;
        return *cells[index.column()];
    }
    case Qt::ForegroundRole:
        // Black is set outright because the bands are fixed light colours, on which a dark theme's
        // light text would be hard to read.
        return row.Passed ? QVariant(PassedText) : QVariant(QColor(Qt::black));
    case Qt::BackgroundRole:
        // The mark wins over the band. Rows that share a DayNumber share a colour: 2 gives
        // EvenDay, 3 gives OddDay, 4 EvenDay again.
        return row.Next ? NextMark : row.DayNumber % 2 == 0 ? EvenDay : OddDay;
    case Qt::FontRole:
        if (row.Next) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        // An empty answer leaves the view's own font in force.
        return {};
    case Qt::TextAlignmentRole:
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant WeekTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const char* const Titles[] = {"Day",   "Time",     "Currency", "Impact",
                                         "Title", "Forecast", "Previous"};
    // The range check keeps section a valid index into Titles; vertical headers and other roles
    // get nothing.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount)
        return {};
    return QString::fromLatin1(Titles[section]);
}

// ---- The view's keys

QModelIndex WeekTableView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    // The rows are the events: Home and End go to the first and the last, in any column.
    if ((cursorAction == MoveHome || cursorAction == MoveEnd) && model() && model()->rowCount() > 0) {
        // The row count was checked above, so End cannot yield -1: with 7 rows it gives row 6. The
        // current column is kept, or column 0 taken when nothing is current.
        const int row = cursorAction == MoveHome ? 0 : model()->rowCount() - 1;
        return model()->index(row, currentIndex().isValid() ? currentIndex().column() : 0);
    }
    return QTableView::moveCursor(cursorAction, modifiers);
}

void WeekTableView::keyPressEvent(QKeyEvent* event)
{
    // Key_Return is the main key, Key_Enter the keypad's. With no current row the key takes the
    // base class's way, so ActionsRequested implies a current event.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentIndex().isValid()) {
        emit ActionsRequested();
        return;
    }
    QTableView::keyPressEvent(event);
}

// ---- The page

WeekPage::WeekPage(Session& session, WeekPageHooks hooks, QWidget* parent)
    : QWidget(parent), Run(session), Hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("weekPage"));
    // Empty hooks are filled here once, so the later calls need no check; calling an empty
    // std::function would throw.
    if (!Hooks.ExportFileChooser)
        Hooks.ExportFileChooser = ChooseExportFileInDialog;
    if (!Hooks.ChooseLead)
        Hooks.ChooseLead = ChooseLeadInDialog;
    if (!Hooks.ErrorReport)
        Hooks.ErrorReport = [this](const QString& message) {
            QMessageBox::critical(this, QStringLiteral("Kalvora"), message);
        };

    SelectedButton = new QRadioButton(QStringLiteral("Selected currencies and impacts"), this);
    SelectedButton->setObjectName(QStringLiteral("weekSelectedButton"));
    SelectedButton->setToolTip(QStringLiteral("The events the pause file lists, for the whole week."));
    // Set before the signals are connected below: Refresh must not run while Model and Table are
    // still null.
    SelectedButton->setChecked(true);
    AllButton = new QRadioButton(QStringLiteral("All events"), this);
    AllButton->setObjectName(QStringLiteral("weekAllButton"));
    // The group is exclusive: checking one button unchecks the other, so a single button's toggled
    // signal reports every switch.
    auto* choice = new QButtonGroup(this);
    choice->addButton(SelectedButton);
    choice->addButton(AllButton);
    FilterEdit = new QLineEdit(this);
    FilterEdit->setObjectName(QStringLiteral("weekFilterEdit"));
    FilterEdit->setPlaceholderText(QStringLiteral("Filter titles"));
    FilterEdit->setClearButtonEnabled(true);

    NextLabel = new QLabel(this);
    NextLabel->setObjectName(QStringLiteral("weekNextLabel"));
    QFont bold = NextLabel->font();
    bold.setBold(true);
    NextLabel->setFont(bold);

    Model = new WeekTableModel(this);
    Table = new WeekTableView(this);
    Table->setObjectName(QStringLiteral("weekTable"));
    // The model comes before the header settings, because the title's section exists only once the
    // table has columns.
    Table->setModel(Model);
    Table->setSelectionBehavior(QAbstractItemView::SelectRows);
    Table->setSelectionMode(QAbstractItemView::SingleSelection);
    Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Table->setWordWrap(false);
    Table->setShowGrid(false);
    Table->setTextElideMode(Qt::ElideRight);
    Table->setContextMenuPolicy(Qt::CustomContextMenu);
    Table->verticalHeader()->hide();
    Table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Every row gets one height, the font's plus 6 pixels (a font 16 high gives 22), so no row has
    // to be measured.
    Table->verticalHeader()->setDefaultSectionSize(Table->fontMetrics().height() + 6);
    Table->horizontalHeader()->setHighlightSections(false);
    Table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // This must follow the line for all sections, which would otherwise overwrite it. The title
    // takes the width the other columns leave.
    Table->horizontalHeader()->setSectionResizeMode(WeekTableModel::TitleColumn, QHeaderView::Stretch);

    SourceLabel = new QLabel(this);
    SourceLabel->setObjectName(QStringLiteral("weekSourceLabel"));
    ExportButton = new QPushButton(QStringLiteral("Export the week…"), this);
    ExportButton->setObjectName(QStringLiteral("weekExportButton"));
    ExportButton->setToolTip(
        QStringLiteral("Writes the events shown as an iCalendar file (.ics) for a calendar "
                       "program; exported again, the calendar updates them."));

    auto* top = new QHBoxLayout;
    top->addWidget(SelectedButton);
    top->addWidget(AllButton);
    top->addStretch();
    top->addWidget(FilterEdit);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(SourceLabel, 1);
    bottom->addWidget(ExportButton);
    auto* page = new QVBoxLayout(this);
    page->addLayout(top);
    page->addWidget(NextLabel);
    page->addWidget(Table, 1);
    page->addLayout(bottom);

    // Listening to AllButton too would run Refresh twice for each switch.
    connect(SelectedButton, &QRadioButton::toggled, this, &WeekPage::Refresh);
    connect(FilterEdit, &QLineEdit::textChanged, this, &WeekPage::Refresh);
    connect(Table, &WeekTableView::ActionsRequested, this, &WeekPage::OpenActions);
    // The clicked index is dropped; OpenActions works from the current index, which the click has
    // already set.
    connect(Table, &QTableView::doubleClicked, this, &WeekPage::OpenActions);
    // The place is in the viewport's coordinates, as indexAt expects and as the mapping to the
    // screen below assumes.
    connect(Table, &QWidget::customContextMenuRequested, this, [this](const QPoint& place) {
        const QModelIndex index = Table->indexAt(place);
        if (!index.isValid())
            return;
        // The clicked row becomes current first, so the highlight shows which event the actions
        // are for.
        Table->setCurrentIndex(index);
        OpenEventActions(this, Run, EventOfRow(index.row()), Table->viewport()->mapToGlobal(place),
                         Hooks.ChooseLead);
    });
    connect(ExportButton, &QPushButton::clicked, this, &WeekPage::ExportWeek);
    // The week, the clock's minute and jumps, and the selections change what the table says.
    connect(&Run, &Session::NewsChanged, this, &WeekPage::Refresh);
    connect(&Run, &Session::MinutePassed, this, &WeekPage::Refresh);
    connect(&Run, &Session::ClockJumped, this, &WeekPage::Refresh);
    // Changed covers other settings as well; comparing with the values before spares a rebuild
    // when neither countries nor impacts differ.
    connect(&Run.Settings(), &SettingsModel::Changed, this, [this](const SettingValues& before) {
        if (before.Selected.Countries != Run.Settings().Selected().Countries ||
            before.Selected.Impact != Run.Settings().Selected().Impact)
            Refresh();
    });
    // The first fill; without it the page would stay empty until one of the signals above came.
    Refresh();
}

const TNewsItem& WeekPage::EventOfRow(int row) const
{
    // A row holds its event's index in the news list, so row must be within Rows() and the rows
    // must stem from the list now in Run. Refresh on NewsChanged keeps the two in step.
    return Run.News().Item(Model->Rows()[size_t(row)].Item);
}

void WeekPage::Refresh()
{
    // The selection and the top of the view stay with their events, wherever the new rows put them.
    const auto identityAt = [this](int row) {
        // A row out of range, such as the -1 of rowAt on an empty table, gives an empty identity,
        // which rowOf never finds.
        return row >= 0 && row < Model->rowCount() ? Model->Rows()[size_t(row)].Identity : QString();
    };
    // Selection, column and top row are read before SetRows, whose reset wipes them.
    const QString selected = identityAt(Table->currentIndex().isValid() ? Table->currentIndex().row() : -1);
    // An invalid index has column -1; it becomes 0.
    const int column = std::max(0, Table->currentIndex().column());
    const QString top = identityAt(Table->rowAt(0));

    // One reading of the clock serves rows, countdown and source text, so they cannot disagree
    // across a minute's change.
    const TDateTime now = Run.Now();
    Model->SetRows(WeekRows(Run.News(), Run.Settings().Selected(),
                            AllButton->isChecked() ? WeekChoice::All : WeekChoice::Selected,
                            FilterEdit->text(), now));
    const auto rowOf = [this](const QString& identity) {
        const std::vector<WeekRow>& rows = Model->Rows();
        for (size_t r = 0; r < rows.size() && !identity.isEmpty(); ++r)
            if (rows[r].Identity == identity)
                return int(r);
        return -1;
    };
    // An event no longer among the rows, say filtered out, leaves nothing selected.
    if (const int row = rowOf(selected); row >= 0)
        Table->setCurrentIndex(Model->index(row, column));
    // After the selection, since setting the current index may scroll the view. When the table
    // scrolls by item the bar's value is a row number, so row 12 goes to the top.
    if (const int row = rowOf(top); row >= 0)
        Table->verticalScrollBar()->setValue(row);

    NextLabel->setText(NextRowText(Model->Rows(), now));
    const NewsList& week = Run.News();
    // A week from disk is dated by its file's time, which may be absent; any other by the time it
    // was received.
    const std::optional<TDateTime> when = Run.Source() == FeedSource::Local
                                              ? CacheFileTime(NewsCachePath(Run.DataFolder()))
                                              : Run.WeekReceived();
    QString source = WeekSourceText(Run.Source(), when, now);
    // An empty list has week start 0, which would be named as 30.12.1899, so the week is named
    // only when it has events.
    if (Run.HasWeek() && week.Count() > 0)
        source = QStringLiteral("Week of %1, %2").arg(WeekName(CalendarWeekStart(week)), source);
    else
        source[0] = source[0].toUpper();
    SourceLabel->setText(source + QStringLiteral("; ") + LocalTimeZoneText(now));
    // Follows the rows shown, so a filter that matches nothing also disables the export.
    ExportButton->setEnabled(Model->rowCount() > 0);
}

void WeekPage::OpenActions()
{
    const QModelIndex index = Table->currentIndex();
    if (!index.isValid())
        return;
    // The title's cell serves as the anchor whichever column is current, so the actions open at
    // the same place in each row.
    const QRect cell = Table->visualRect(Model->index(index.row(), WeekTableModel::TitleColumn));
    OpenEventActions(this, Run, EventOfRow(index.row()), Table->viewport()->mapToGlobal(cell.bottomLeft()),
                     Hooks.ChooseLead);
}

void WeekPage::ExportWeek()
{
    const QString suggested = QDir(Run.DataFolder()).filePath(QStringLiteral("kalvora-week.ics"));
    const QString path = Hooks.ExportFileChooser(suggested);
    if (path.isEmpty())
        return;
    // Gathered after the chooser has answered, so the rows are those of the latest Refresh. The
    // pointers refer into the news list and are used at once, before it can change.
    std::vector<const TNewsItem*> events;
    for (const WeekRow& row : Model->Rows())
        events.push_back(&Run.News().Item(row.Item));
    try {
        WriteCalendarFile(path, events, Run.Now());
    } catch (const ECalendarFileError& error) {
        // Only the calendar file's own error is reported here; any other exception passes to the
        // caller.
        Hooks.ErrorReport(QString::fromUtf8(error.what()));
    }
}

void InsertWeekTab(QTabWidget* pages, int index, Session& session, WeekPageHooks hooks)
{
    auto* holder = new QWidget(pages);
    holder->setObjectName(QStringLiteral("weekTab"));
    auto* layout = new QVBoxLayout(holder);
    // The page's layout has margins of its own; the holder's would add to them.
    layout->setContentsMargins(0, 0, 0, 0);
    pages->insertTab(index, holder, QStringLiteral("Week"));
    // With holder as context the connection ends when the tab is destroyed. The hooks are copied,
    // but session is held by reference and must outlive the tab.
    QObject::connect(pages, &QTabWidget::currentChanged, holder,
                     [pages, holder, layout, &session, hooks](int) {
                         // Comparing widgets rather than indexes still works when tabs move. The
                         // empty layout means not built yet, so later visits reuse the page.
                         if (pages->currentWidget() == holder && layout->count() == 0)
                             layout->addWidget(new WeekPage(session, hooks, holder));
                     });
}
