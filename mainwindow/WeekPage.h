// The main window's Week page: every event of the week in hand in one table, banded by day, passed
// events greyed and the next one marked with a countdown that follows the clock; a switch between the
// selected currencies and impacts and all events, a filter on the title, the time zone and where the
// week came from; each event's actions (a one-off alarm), and the week exported as an iCalendar file.
// The page is built when it is first shown, so a start pays nothing for it.
#pragma once

#include "mainwindow/EventActions.h"
#include "news/WeekTable.h"

#include <QAbstractTableModel>
#include <QTableView>
#include <QWidget>
#include <functional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class Session;

// What tests put in place of the page's questions to a person; each one left empty is the program's.
struct WeekPageHooks
{
    // The export's file chooser: opens on suggested; an empty answer is a cancel.
    std::function<QString(const QString& suggested)> ExportFileChooser;
    LeadChooser ChooseLead;
    // A failed export, for a person.
    std::function<void(const QString& message)> ErrorReport;
};

// The rows as a table for the view: the cells' texts, the greyed passed rows, the marked next row,
// the bands of the days.
class WeekTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column
    {
        DayColumn,
        TimeColumn,
        CurrencyColumn,
        ImpactColumn,
        TitleColumn,
        ForecastColumn,
        PreviousColumn,
        ColumnCount
    };

    using QAbstractTableModel::QAbstractTableModel;
    void SetRows(std::vector<WeekRow> rows);
    const std::vector<WeekRow>& Rows() const { return TableRows; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<WeekRow> TableRows;
};

// The table's keys: Home and End go to the first and the last event, Enter opens the event's actions.
class WeekTableView : public QTableView
{
    Q_OBJECT
public:
    using QTableView::QTableView;

signals:
    void ActionsRequested();

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void keyPressEvent(QKeyEvent* event) override;
};

class WeekPage : public QWidget
{
    Q_OBJECT
public:
    // session outlives the page.
    WeekPage(Session& session, WeekPageHooks hooks, QWidget* parent = nullptr);

    // The rows anew from the week in hand and the clock, keeping the selected event (by its identity)
    // and the event at the top of the view.
    void Refresh();
    // Opens the selected event's actions beside its row.
    void OpenActions();
    // "Export the week…": the rows shown, as an iCalendar file where the user chooses.
    void ExportWeek();

private:
    // The event of row r of the model, as the week in hand has it.
    const TNewsItem& EventOfRow(int row) const;

    Session& Run;
    WeekPageHooks Hooks;
    QRadioButton* SelectedButton = nullptr;
    QRadioButton* AllButton = nullptr;
    QLineEdit* FilterEdit = nullptr;
    QLabel* NextLabel = nullptr;
    QLabel* SourceLabel = nullptr;
    WeekTableModel* Model = nullptr;
    WeekTableView* Table = nullptr;
    QPushButton* ExportButton = nullptr;
};

// Inserts the tab "Week" into pages at index; its page is built when the tab is first shown.
void InsertWeekTab(QTabWidget* pages, int index, Session& session, WeekPageHooks hooks);
