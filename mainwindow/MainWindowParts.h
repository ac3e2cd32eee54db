// Small widgets the main window is made of: the colour panel that always shows its plain colour,
// and the radio group with an item index.
#pragma once

#include "desktop/Colours.h"
#include "settings/SharedValues.h"

#include <QButtonGroup>
#include <QColor>
#include <QGroupBox>
#include <QStringList>
#include <QWidget>

// A design size in pixels at 144 pixels per inch, shown at 96: two thirds, rounded.
int Scaled(int designPixels);

// A panel that paints its colour itself, so no style sheet or palette changes what it shows.
class TColorPanel : public QWidget
{
    Q_OBJECT
public:
    explicit TColorPanel(QWidget* parent = nullptr);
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
class TRadioGroup : public QGroupBox
{
    Q_OBJECT
public:
    TRadioGroup(const QString& caption, const QStringList& items, QWidget* parent = nullptr);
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
