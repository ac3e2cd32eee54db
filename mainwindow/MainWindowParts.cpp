// The main window's small widgets, font, pictures and dialogs.
#include "mainwindow/MainWindowParts.h"

#include "desktop/Pictures.h"

#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

// Supplies the main window's font, scaled lengths, pictures, save and colour dialogs, opening
// place and three small widgets. The free functions keep no state between calls: each works from
// its arguments, and the dialogs block until the user answers. The widgets hold their own state;
// ColourPanel and RadioGroup report through Clicked and Changed, while CheckList only fills itself
// and answers size questions. RadioGroup's methods rest on button ids equal to item indexes, set
// up in its constructor.
QFont MainWindowFont()
{
    // Where the design's face is missing, an Arial-metric face stands in; fontconfig's own choice for
    // the missing name runs much wider than the design's places allow.
    QFont font(QFontDatabase::hasFamily(QStringLiteral("Segoe UI")) ? QStringLiteral("Segoe UI")
                                                                    : QStringLiteral("Liberation Sans"));
    font.setPointSizeF(9);
    return font;
}

int TextScaled(const QWidget& widget, int pixels)
{
    // QFontInfo gives the pixel size of the font really in use, also for a font set in points.
    // With a 16 pixel font, 30 design pixels become 30 * 16 / 12 = 40.
    constexpr double DesignFontPixels = 12;
    return static_cast<int>(std::lround(pixels * QFontInfo(widget.font()).pixelSize() / DesignFontPixels));
}

QString VersionCaption(int major, int minor, int release, int build)
{
    return QStringLiteral("Version: %1.%2.%3.%4  ").arg(major).arg(minor).arg(release).arg(build);
}

void ShowPath(QLineEdit* field, const QString& path)
{
    // setText leaves the cursor at the end, which would scroll a long path to its tail, so the
    // cursor moves only afterwards.
    field->setText(QDir::toNativeSeparators(path));
    field->setCursorPosition(0); // from its start
}

QIcon ToolbarPicture(const char* name)
{
    return QIcon(BuiltInPicture(QStringLiteral(":/mainwindow/icons/%1.png").arg(QLatin1String(name))));
}

// The dialogs stay above the overlay, which stays on top of ordinary windows. They have no parent
// window: a window manager stacks a dialog with the window it belongs to, under the overlay.
std::optional<QColor> ChooseColorInDialog(const QColor& initial, const QString& title)
{
    QColorDialog dialog(initial);
    dialog.setWindowTitle(title);
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
    // A cancel gives nullopt rather than a colour, so the caller can leave the old one alone.
    return dialog.exec() == QDialog::Accepted ? std::optional<QColor>(dialog.selectedColor()) : std::nullopt;
}

QString ChooseSaveFileInDialog(const QString& suggested, const SaveFileKind& kind)
{
    QFileDialog dialog;
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Qt's option is the negative of the field: it is on when no question is wanted.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !kind.ConfirmOverwrite);
    if (!kind.Title.isEmpty())
        dialog.setWindowTitle(kind.Title);
    if (!kind.NameFilter.isEmpty())
        dialog.setNameFilter(kind.NameFilter);
    if (!kind.DefaultSuffix.isEmpty())
        dialog.setDefaultSuffix(kind.DefaultSuffix);
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
    // The directory goes first, because selectFile takes a bare name as one within the dialog's
    // current directory.
    dialog.setDirectory(QFileInfo(suggested).absolutePath());
    dialog.selectFile(QFileInfo(suggested).fileName());
    return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
               ? dialog.selectedFiles().first()
               : QString();
}

QPoint FirstPlace(const QRect& available, const QSize& frame, const QRect& overlay)
{
    // A table in the default font is at most this wide; its rows start at the overlay's top.
    constexpr int TableWidth = 900;
    constexpr int Margin = 16;
    const QRect table(overlay.topLeft(), QSize(std::min(overlay.width(), TableWidth), overlay.height()));
    // QRect::right() is left + width - 1, hence the + 1. For an available area of 1920 x 1080 at
    // 0,0 and a 600 x 400 frame, right is 1304 and bottom is 664.
    const int right = available.right() + 1 - Margin - frame.width();
    const int bottom = available.bottom() + 1 - Margin - frame.height();
    const int left = available.left() + Margin;
    const int top = available.top() + Margin;
    // The order is the preference: only a strictly smaller overlap replaces an earlier corner, so
    // bottom right wins every tie.
    const QPoint candidates[] = {{right, bottom}, {right, top}, {left, bottom}, {left, top}};
    QPoint best = candidates[0];
    // -1 means nothing measured yet, so the first corner is taken whatever it covers.
    qint64 leastCovered = -1;
    for (const QPoint& place : candidates) {
        const QRect covered = QRect(place, frame) & table;
        const qint64 area = covered.isEmpty() ? 0 : qint64(covered.width()) * covered.height();
        if (leastCovered < 0 || area < leastCovered) {
            best = place;
            leastCovered = area;
        }
    }
    return best;
}

ColourPanel::ColourPanel(QWidget* parent) : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
}

void ColourPanel::SetColor(TColor color)
{
    ColorValue = color;
    update();
}

void ColourPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), ToQColor(ColorValue));
    painter.setPen(QColor(0x70, 0x80, 0x90));
    // A one pixel pen draws the right and bottom lines just outside the rectangle's size, so it is
    // shrunk by one to keep them within the panel.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void ColourPanel::mouseReleaseEvent(QMouseEvent* event)
{
    // A press dragged off the panel and released elsewhere is no click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit Clicked();
}

CheckList::CheckList(const QSize& designSize, const QStringList& entries, QWidget* parent)
    : QListWidget(parent), DesignSize(designSize)
{
    for (const QString& entry : entries) {
        auto* item = new QListWidgetItem(entry, this);
        // Without ItemIsSelectable a row can be ticked but not highlighted.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        // An item shows a check box only once it has a check state, so this is needed even for
        // unticked entries.
        item->setCheckState(Qt::Unchecked);
    }
}

QSize CheckList::minimumSizeHint() const
{
    int height = 0;
    for (int row = 0; row < count(); ++row)
        height += sizeHintForRow(row);
    const int frame = 2 * frameWidth();
    // Width and height are compared separately: content of 92 x 152 with a design size of 100 x
    // 140 gives 100 x 152.
    return QSize(sizeHintForColumn(0) + frame, height + frame).expandedTo(DesignSize);
}

QSize CheckList::sizeHint() const
{
    return minimumSizeHint();
}

RadioGroup::RadioGroup(const QString& caption, const QStringList& items, QWidget* parent)
    : QGroupBox(caption, parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 4, 2, 2);
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(items[i], this);
        // The id is the item index, which lets checkedId() serve as ItemIndex(), with -1 for none.
        Buttons.addButton(button, i);
        column->addWidget(button);
    }
    column->addStretch();
    connect(&Buttons, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        // Moving the selection toggles two buttons, one off and one on; only the latter counts, so
        // Changed comes once.
        if (checked)
            emit Changed();
    });
}

int RadioGroup::ItemIndex() const
{
    return Buttons.checkedId();
}

int RadioGroup::Count() const
{
    return static_cast<int>(Buttons.buttons().size());
}

void RadioGroup::SetItemIndex(int index)
{
    // With three items, 7 becomes 2 and -5 becomes -1; with no items the result is -1.
    index = std::clamp(index, -1, Count() - 1);
    if (index == ItemIndex())
        return;
    if (index >= 0) {
        // Changed follows from the constructor's idToggled connection, so it is not emitted here.
        Buttons.button(index)->setChecked(true);
        return;
    }
    // An exclusive group refuses to uncheck its last button.
    QAbstractButton* checked = Buttons.checkedButton();
    Buttons.setExclusive(false);
    checked->setChecked(false);
    Buttons.setExclusive(true);
    // Unchecking alone passes the idToggled handler silently, so the change is announced here.
    emit Changed();
}
