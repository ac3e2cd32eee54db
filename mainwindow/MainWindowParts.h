// Small pieces the main window is made of: the colour panel that always shows its plain colour, the
// radio group with an item index, the list of check boxes that shows all its entries, the window's
// font and the sizes that grow with it, pictures and dialogs.
#pragma once

#include "desktop/Colours.h"
#include "news/DisplaySettings.h"

#include <QButtonGroup>
#include <QColor>
#include <QFont>
#include <QGroupBox>
#include <QIcon>
#include <QListWidget>
#include <QPoint>
#include <QRect>
#include <QStringList>
#include <QWidget>
#include <optional>

class QLineEdit;

// Where the main window opens at a first start (the top-left corner of its frame of the given
// size): within available, clear of the overlay's table when the screen holds both, else where it
// covers least of it. The table is the overlay's left part (rect overlay), where its text stands.
QPoint FirstPlace(const QRect& available, const QSize& frame, const QRect& overlay);

// The text font of the main window: "Segoe UI" 9 points (12 pixels at 96 dpi), or a stand-in. The
// visual style makes it the application's font, which the window takes.
QFont MainWindowFont();

// A length in pixels at the design's font (12 pixels high) as it is at widget's font: the room a
// control keeps for texts it does not know in advance grows with the text.
int TextScaled(const QWidget& widget, int pixels);

// "Version: a.b.c.d  " as the status bar shows the file version.
QString VersionCaption(int major, int minor, int release, int build);

// The picture of the toolbar or a test button of that name ("Fetch", "Lock", "Alarmclock1"...).
QIcon ToolbarPicture(const char* name);

// Shows path in field as the system writes it, from its start.
void ShowPath(QLineEdit* field, const QString& path);

// What a file chooser for saving shows: its title and, for one kind of file, the filter and the
// suffix added to a name without one; a file that exists is chosen without asking unless confirm.
struct SaveFileKind
{
    QString Title;
    QString NameFilter;
    QString DefaultSuffix;
    bool ConfirmOverwrite = false;
};

// The program's own colour chooser and file chooser for saving, above the overlay (the pause file's,
// the export's): see MainWindowHooks. The chosen file, or empty for a cancel.
std::optional<QColor> ChooseColorInDialog(const QColor& initial, const QString& title);
QString ChooseSaveFileInDialog(const QString& suggested, const SaveFileKind& kind = {});

// A panel that paints its colour itself, so no style sheet or palette changes what it shows.
class ColourPanel : public QWidget
{
    Q_OBJECT
public:
    explicit ColourPanel(QWidget* parent = nullptr);
    TColor Color() const { return ColorValue; }
    void SetColor(TColor color);

signals:
    void Clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    TColor ColorValue = 0;
};

// A list of check boxes that asks for room for all its entries, whole, and at least its design size
// (so that it never scrolls, whatever the font).
class CheckList : public QListWidget
{
    Q_OBJECT
public:
    CheckList(const QSize& designSize, const QStringList& entries, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    QSize DesignSize;
};

// A titled group of radio buttons addressed by item index: 0 .. n-1, or -1 for no selection.
class RadioGroup : public QGroupBox
{
    Q_OBJECT
public:
    RadioGroup(const QString& caption, const QStringList& items, QWidget* parent = nullptr);
    int ItemIndex() const;
    // Clamps to -1 .. n-1, as the settings file's reader expects of the control.
    void SetItemIndex(int index);
    int Count() const;

signals:
    // The selected entry changed, by the user or by code.
    void Changed();

private:
    QButtonGroup Buttons;
};
