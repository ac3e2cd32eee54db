// Small pieces the main window is made of: the colour panel that always shows its plain colour, the
// radio group with an item index, the window's font, pictures and dialogs.
#pragma once

#include "desktop/Colours.h"
#include "news/DisplaySettings.h"

#include <QButtonGroup>
#include <QColor>
#include <QFont>
#include <QGroupBox>
#include <QIcon>
#include <QPoint>
#include <QRect>
#include <QStringList>
#include <QWidget>
#include <optional>

// Where the main window opens at a first start (the top-left corner of its frame of the given
// size): within available, clear of the overlay's table when the screen holds both, else where it
// covers least of it. The table is the overlay's left part (rect overlay), where its text stands.
QPoint FirstPlace(const QRect& available, const QSize& frame, const QRect& overlay);

// A design size in pixels at 144 pixels per inch, shown at 96: two thirds, rounded.
int Scaled(int designPixels);

// The text font of the main window: "Segoe UI" 18 pixels at the design density, or a stand-in.
QFont MainWindowFont();

// "Version: a.b.c.d  " as the status bar shows the file version.
QString VersionCaption(int major, int minor, int release, int build);

// The picture of the toolbar or a test button of that name ("Fetch", "Lock", "Alarmclock1"...).
QIcon ToolbarPicture(const char* name);

// The program's own colour chooser and pause file's chooser, above the overlay: see MainWindowHooks.
std::optional<QColor> ChooseColorInDialog(const QColor& initial, const QString& title);
QString ChooseSaveFileInDialog(const QString& suggested);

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
