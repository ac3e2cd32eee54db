// The news overlay window: paint, colour key, keys and the status line; follow mode and the alarm
// picture are parts of their own.
#include "overlay/OverlayWindow.h"

#include "desktop/MessageBox.h"
#include "layout/NewsLayout.h"
#include "news/FeedRetrieval.h"
#include "overlay/ColourKeyShape.h"
#include "overlay/NewsTableImage.h"
#include "session/Session.h"
#include "settings/Folders.h"
#include "settings/SettingsModel.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>

// Resources of a static library are registered by hand; this must stand outside any namespace.
static void InitOverlayResources()
{
    Q_INIT_RESOURCE(overlay);
}

namespace {

// The client area: 1980 x 1080 at the design density of 144 dpi, in logical pixels.
constexpr QSize OverlaySize(1320, 720);
constexpr int RepaintInterval = 60000;
constexpr int MoveStep = 10;
// While a move of the keys is under way: how often the window system is asked whether it is done,
// and how long the next keys wait for it at most.
constexpr int KeyMoveCheck = 4;
constexpr int LongestKeyMove = 250;

} // namespace

OverlayWindow::OverlayWindow(Session& session, const Folders& folders, OverlayWindowHooks hooks,
                             QWidget* parent)
    // An ordinary top-level window, not a tool window: a click on its text gives it the keyboard.
    // It stays off the task bar through KeepOffTaskbar. On a bare X server it bypasses the window
    // manager (ChooseTransparency).
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), Run(session),
      Windows(WindowSystem::Open()), Hooks(std::move(hooks))
{
    InitOverlayResources();
    setAttribute(Qt::WA_QuitOnClose, false);
    // The paint covers every pixel itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setFixedSize(OverlaySize);
    setFocusPolicy(Qt::StrongFocus);

    Follower = std::make_unique<FollowMode>(*this, *Windows, [this](const QPoint& place) { MoveTo(place); });
    connect(Follower.get(), &FollowMode::FollowModeSet, this, &OverlayWindow::FollowModeSet);
    // Kept as the arrow keys keep it, so the overlay stays where it was led when following ends.
    connect(Follower.get(), &FollowMode::OverlayLed, this, &OverlayWindow::StorePosition);

    RepaintTimer = new QTimer(this);
    RepaintTimer->setObjectName(QStringLiteral("RepaintTimer"));
    RepaintTimer->setInterval(RepaintInterval);
    connect(RepaintTimer, &QTimer::timeout, this, &OverlayWindow::Repaint);
    RepaintTimer->start();

    KeyMoveTimer = new QTimer(this);
    KeyMoveTimer->setInterval(KeyMoveCheck);
    connect(KeyMoveTimer, &QTimer::timeout, this, &OverlayWindow::CheckKeyMove);

    Alarm = std::make_unique<AlarmPicture>(
        *this, *RepaintTimer, *Windows, folders, [this] { return Run.Settings().Selected(); },
        [this](const QString& text) { ShowMessage(text); });
    connect(Alarm.get(), &AlarmPicture::PresentationEnded, this, &OverlayWindow::AlarmPresentationEnded);
    connect(Alarm.get(), &AlarmPicture::SoundStarted, this, &OverlayWindow::AlarmSoundStarted);
    connect(Alarm.get(), &AlarmPicture::SoundFailed, this, &OverlayWindow::AlarmSoundFailed);

    // What the table shows changed: the week, the settings that draw it, or the time by a jump.
    connect(&Run, &Session::NewsChanged, this, &OverlayWindow::Repaint);
    connect(&Run, &Session::ClockJumped, this, &OverlayWindow::Repaint);
    connect(&Run.Settings(), &SettingsModel::Changed, this, [this](const SettingValues& before) {
        if (TableDiffers(before, Run.Settings().Values()))
            Repaint();
    });

    // The native window and the picture's window are made on the first show: a start that never
    // shows the overlay pays for neither.
}

OverlayWindow::~OverlayWindow() = default;

void OverlayWindow::ShowMessage(const QString& text)
{
    if (Hooks.Message)
        Hooks.Message(text);
    else
        ShowMessageBox(text);
}

// ---- The window, its paint and its shape

namespace {

// What the table's pixels are painted from: equal fingerprints, equal pixels.
size_t TableFingerprint(const std::vector<DrawOp>& ops, const DisplaySettings& display, QSize size,
                        qreal ratio)
{
    size_t seed =
        qHashMulti(0, display.NewsFontName, display.NewsFontSize, size.width(), size.height(), ratio);
    for (const DrawOp& op : ops)
        seed = qHashMulti(seed, op.Text, op.X, op.Y, op.Color, op.Bold);
    return seed;
}

} // namespace

void OverlayWindow::setVisible(bool visible)
{
    if (visible && !isVisible()) {
        ChooseTransparency();
        FitToScreen();
    }
    QWidget::setVisible(visible);
}

QPoint OverlayWindow::OnSomeScreen(const QPoint& place)
{
    // A place on a screen that is gone, or one edited by hand, would show the table nowhere: the
    // table's corner must lie on a screen, else the overlay starts at the primary screen's corner.
    const QRect corner(place, QSize(100, 40));
    for (const QScreen* screen : QGuiApplication::screens())
        if (screen->geometry().intersects(corner))
            return place;
    const QScreen* primary = QGuiApplication::primaryScreen();
    return primary != nullptr ? primary->availableGeometry().topLeft() : QPoint(0, 0);
}

void OverlayWindow::FitToScreen()
{
    // A screen smaller than the design's, or scaled more (1320 logical pixels are 1980 at 150 %, wider
    // than a screen of 1920), gets at most the area it leaves to windows: the table shows the rows
    // that fit and says how many more there are.
    const QScreen* screen = QGuiApplication::screenAt(pos());
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    const QSize size =
        screen != nullptr ? OverlaySize.boundedTo(screen->availableGeometry().size()) : QSize(OverlaySize);
    if (size != this->size())
        setFixedSize(size);
}

void OverlayWindow::ChooseTransparency()
{
    const WindowSystem::Transparency wanted = Windows->OverlayTransparency();
    if (wanted == Kind)
        return;
    // The alpha channel is the native window's visual, chosen when it is made: a window made for
    // the other way goes (the picture's window is the picture's business).
    if (testAttribute(Qt::WA_WState_Created))
        destroy(true, false);
    setAttribute(Qt::WA_TranslucentBackground, wanted == WindowSystem::Transparency::Alpha);
    // A window manager's frame round a shaped window costs each move dearly: the frame takes the
    // shape's thousands of rectangles and the window manager gives them back to it at every move,
    // so a bare X server moves the overlay unframed. It then stacks itself (SetKeepOnTop,
    // RaiseTopmost) and takes the keyboard itself when its text is clicked (mousePressEvent).
    setWindowFlag(Qt::X11BypassWindowManagerHint, wanted == WindowSystem::Transparency::Shape);
    Kind = wanted;
}

void OverlayWindow::SwitchTransparency()
{
    if (!isVisible() || Windows->OverlayTransparency() == Kind)
        return;
    const bool active = isActiveWindow();
    hide();
    show();
    if (active)
        activateWindow();
}

void OverlayWindow::paintEvent(QPaintEvent* event)
{
    // A compositing manager that started or stopped since the show: the window is made anew from
    // the event loop, and this paint serves until then.
    if (Windows->OverlayTransparency() != Kind)
        QMetaObject::invokeMethod(this, &OverlayWindow::SwitchTransparency, Qt::QueuedConnection);

    const bool alpha = Kind == WindowSystem::Transparency::Alpha;
    QPainter painter(this);
    const TablePaint paint = PaintNewsTable(painter, size(), Run.News(), Run.Settings().Selected(),
                                            NewsLayoutInputs{Display(), LastUpdatedText, height()}, Run.Now(),
                                            alpha ? TransparentText : KeyedText);
    RowsShown = paint.Layout.Rows;
    EventsShown.clear();
    for (const LayoutRow& row : RowsShown)
        EventsShown.push_back(Run.News().Item(row.Item));
    if (alpha) {
        TakeInputRegion(paint.Cells);
    } else if (Kind != WindowSystem::Transparency::ColourKey) {
        const size_t fingerprint = TableFingerprint(paint.Layout.Ops, Display(), size(), devicePixelRatioF());
        // Only a paint of the whole window shows the whole table; a part shown anew after it changed
        // asks for the rest.
        if ((QRegion(rect()) - event->region()).isEmpty())
            TakeShape(painter.paintEngine()->paintDevice(), fingerprint);
        else if (fingerprint != ShapeFingerprint)
            update();
    }
}

void OverlayWindow::TakeShape(const QPaintDevice* device, size_t fingerprint)
{
    // Most paints (the minute's, an expose) draw the same table: its shape stands.
    if (fingerprint == ShapeFingerprint || device == nullptr || device->devType() != QInternal::Image)
        return;
    // The pixels just painted are read where they were painted (the window's buffer), not from a
    // copy of their own: one image of the table, not two.
    const auto& image = *static_cast<const QImage*>(device);
    const QRect area(QPoint(0, 0), size() * image.devicePixelRatio());
    ShapeRects = NonBlackRectangles(image, area);
    ShapeRatio = image.devicePixelRatio();
    ShapeFingerprint = fingerprint;
    // The new shape replaces the old one whole, as for a move.
    if (Kind == WindowSystem::Transparency::Shape && isVisible() && testAttribute(Qt::WA_WState_Created))
        Windows->TakeShapeAway(winId());
    SendShape();
}

void OverlayWindow::SendShape()
{
    if (Kind != WindowSystem::Transparency::Shape || !testAttribute(Qt::WA_WState_Created))
        return;
    Windows->SetShape(winId(), DeviceRects(ShapeRects));
}

void OverlayWindow::TakeInputRegion(const std::vector<QRect>& cells)
{
    if (cells == Cells)
        return;
    Cells = cells;
    SendInputRegion();
}

void OverlayWindow::SendInputRegion()
{
    if (Kind == WindowSystem::Transparency::Alpha && testAttribute(Qt::WA_WState_Created))
        Windows->SetInputRegion(winId(), DeviceRects(Cells, devicePixelRatioF()));
}

QRegion OverlayWindow::ShapeRegion() const
{
    // A region with nothing in it would mean no shape at all, the whole window.
    return ShapeRects.empty() ? NothingShown() : LogicalRegion(ShapeRects, ShapeRatio);
}

QRegion OverlayWindow::InputRegion() const
{
    return LogicalRegion(Cells, 1.0);
}

void OverlayWindow::showEvent(QShowEvent* event)
{
    // Runs before the window is mapped: it appears with its key colour and its last shape or input
    // region already in place (nothing before its first paint), so never as a black rectangle.
    if (Kind == WindowSystem::Transparency::ColourKey)
        Windows->MakeColourKeyed(winId());
    Windows->KeepOffTaskbar(winId());
    SendShape();
    SendInputRegion();
    if (!CompositingWatch)
        CompositingWatch = Windows->WatchTransparency([this] { update(); });
    Alarm->CreateWindow(Kind);
    Run.SetOverlayShown(true);
    // Set once more on the mapped window, whatever the window system did while mapping it (Qt puts a
    // window that stays on top back among the always-on-top ones at each map).
    QTimer::singleShot(0, this, [this] {
        SendShape();
        SendInputRegion();
        if (GivingWay)
            Windows->SetKeepOnTop(winId(), false);
    });
    QWidget::showEvent(event);
}

void OverlayWindow::hideEvent(QHideEvent* event)
{
    Alarm->Hide();
    QWidget::hideEvent(event);
    Run.SetOverlayShown(false);
}

void OverlayWindow::moveEvent(QMoveEvent* event)
{
    Alarm->Place();
    QWidget::moveEvent(event);
}

void OverlayWindow::MoveTo(const QPoint& place)
{
    // A window never moved is placed by the window system at its first show (Windows cascades it),
    // whatever pos() says: the first place is always given, also (0, 0).
    if (place == pos() && testAttribute(Qt::WA_Moved))
        return;
    const bool away = Kind == WindowSystem::Transparency::Shape && isVisible() &&
                      testAttribute(Qt::WA_WState_Created) && !ShapeRects.empty() &&
                      Windows->TakeShapeAway(winId());
    move(place);
    // Without a window manager the server moves a window that shows nothing; a window manager's
    // frame takes the shape set anew from the window after the move it was asked for. Qt draws the
    // text at its new place from its buffer on the expose that follows.
    if (away)
        SendShape();
}

void OverlayWindow::Repaint()
{
    update();
}

const DisplaySettings& OverlayWindow::Display() const
{
    return Run.Settings().Display();
}

void OverlayWindow::StorePosition()
{
    Run.Settings().Edit([this](SettingValues& values) {
        values.Display.OverlayLeft = x();
        values.Display.OverlayTop = y();
    });
}

// ---- Status line, keys, closing

void OverlayWindow::ShowNews()
{
    const QPoint saved(Display().OverlayLeft, Display().OverlayTop);
    const QPoint place = OnSomeScreen(saved);
    MoveTo(place);
    if (place != saved)
        StorePosition();
    FitToScreen();
    if (!GivingWay)
        Windows->RaiseTopmost(winId());

    const std::optional<TDateTime> written = CacheFileTime(NewsCachePath(Run.DataFolder()));
    const QString firstPart = written ? QStringLiteral("News last updated: ") + FormatStatusTime(*written)
                                      : QStringLiteral("News last updated: Unknown (No file found)");
    LastUpdatedText = firstPart + QStringLiteral(" - ") + FeedSourceName(Run.Source());
    update();

    emit NewsShown();
}

void OverlayWindow::keyPressEvent(QKeyEvent* event)
{
    // Only Shift counts; Ctrl and Alt change nothing. The model's change repaints the table.
    if (event->modifiers() & Qt::ShiftModifier) {
        const int size = Display().NewsFontSize;
        int wanted = size;
        if (event->key() == Qt::Key_Up && size < LargestNewsFontSize)
            wanted = size + 1;
        else if (event->key() == Qt::Key_Down && size > SmallestNewsFontSize)
            wanted = size - 1;
        if (wanted != size)
            Run.Settings().Edit([wanted](SettingValues& values) { values.Display.NewsFontSize = wanted; });
        return;
    }
    switch (event->key()) {
    case Qt::Key_Escape:
        close();
        break;
    case Qt::Key_Left:
        PendingKeyMove += QPoint(-MoveStep, 0);
        break;
    case Qt::Key_Up:
        PendingKeyMove += QPoint(0, -MoveStep);
        break;
    case Qt::Key_Right:
        PendingKeyMove += QPoint(MoveStep, 0);
        break;
    case Qt::Key_Down:
        PendingKeyMove += QPoint(0, MoveStep);
        break;
    default:
        break;
    }
    // Keys pressed while a move of theirs is under way wait for it and then move once, by all of them.
    if (!KeyMove)
        MoveByKeys();
}

void OverlayWindow::MoveByKeys()
{
    const QPoint place = pos() + PendingKeyMove;
    PendingKeyMove = QPoint();
    if (place != pos()) {
        MoveTo(place);
        // Where the window system does its work later (an X server), the next keys wait for it.
        KeyMove = Windows->MarkRequests();
        if (KeyMove) {
            KeyMoveClock.start();
            KeyMoveTimer->start();
        }
    }
    StorePosition();
    // A followed overlay goes back beside its target.
    Follower->OverlayMoved();
}

void OverlayWindow::contextMenuEvent(QContextMenuEvent* event)
{
    for (size_t r = 0; r < RowsShown.size(); ++r)
        if (event->pos().y() >= RowsShown[r].Top &&
            event->pos().y() < RowsShown[r].Top + RowsShown[r].Height) {
            emit EventMenuRequested(EventsShown[r], event->globalPos());
            return;
        }
}

void OverlayWindow::CheckKeyMove()
{
    if (KeyMove && !KeyMove->Reached() && KeyMoveClock.elapsed() < LongestKeyMove)
        return;
    KeyMove.reset();
    KeyMoveTimer->stop();
    // The keys that came meanwhile move the overlay once, by all of them.
    if (!PendingKeyMove.isNull())
        MoveByKeys();
}

void OverlayWindow::mousePressEvent(QMouseEvent* event)
{
    // A click reaches the window only on its text. Unframed, no window manager gives it the
    // keyboard: it takes it itself.
    if (!isActiveWindow())
        activateWindow();
    QWidget::mousePressEvent(event);
}

void OverlayWindow::closeEvent(QCloseEvent* event)
{
    emit Closed();
    event->accept();
}

// ---- Follow mode

void OverlayWindow::ToggleFollow()
{
    Follower->Toggle();
}

bool OverlayWindow::RestoreFollow(const WindowSystem::WindowName& name)
{
    return Follower->Restore(name);
}

void OverlayWindow::GiveWay(bool giving)
{
    if (giving == GivingWay)
        return;
    GivingWay = giving;
    if (!testAttribute(Qt::WA_WState_Created))
        return;
    Windows->SetKeepOnTop(winId(), !giving);
    if (!giving && isVisible())
        Windows->RaiseTopmost(winId());
}

// ---- Alarm presentation

void OverlayWindow::PresentAlarm(const QString& imageFileName, int alarmId)
{
    Alarm->Present(imageFileName, alarmId);
}
