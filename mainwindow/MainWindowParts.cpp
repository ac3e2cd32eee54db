// The main window's small widgets and colour conversions.
#include "mainwindow/MainWindowParts.h"

#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

int Scaled(int designPixels)
{
    return static_cast<int>(std::lround(designPixels * 2.0 / 3.0));
}

TColorPanel::TColorPanel(QWidget* parent) : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
}

void TColorPanel::SetColor(TColor color)
{
    ColorValue = color;
    update();
}

void TColorPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), ToQColor(ColorValue));
    painter.setPen(QColor(0x70, 0x80, 0x90));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TColorPanel::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit Clicked();
}

TRadioGroup::TRadioGroup(const QString& caption, const QStringList& items, QWidget* parent)
    : QGroupBox(caption, parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 4, 2, 2);
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(items[i], this);
        Buttons.addButton(button, i);
        column->addWidget(button);
    }
    column->addStretch();
    connect(&Buttons, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            emit Changed();
    });
}

int TRadioGroup::ItemIndex() const
{
    return Buttons.checkedId();
}

int TRadioGroup::Count() const
{
    return static_cast<int>(Buttons.buttons().size());
}

void TRadioGroup::SetItemIndex(int index)
{
    index = std::clamp(index, -1, Count() - 1);
    if (index == ItemIndex())
        return;
    if (index >= 0) {
        Buttons.button(index)->setChecked(true);
        return;
    }
    // An exclusive group refuses to uncheck its last button.
    QAbstractButton* checked = Buttons.checkedButton();
    Buttons.setExclusive(false);
    checked->setChecked(false);
    Buttons.setExclusive(true);
    emit Changed();
}
