// The news overlay: a borderless, always-on-top window that shows only the news table and, during an
// alarm, the alarm picture. Everything painted exactly black is see-through and lets clicks through;
// the text stays opaque and clickable, and a click on it activates the window for its keys. How that
// is done depends on the window system (WindowSystem::Transparency): chosen at each show, and again
// at the next paint when a compositing manager starts or stops meanwhile. It draws the session's
// week with the settings in hand, and repaints when either changes.
#pragma once

#include "desktop/WindowSystem.h"
#include "layout/NewsLayout.h"
#include "overlay/AlarmPicture.h"
#include "overlay/FollowMode.h"

#include <QElapsedTimer>
#include <QRect>
#include <QRegion>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QTimer;
class Session;
struct DisplaySettings;
struct Folders;

// What tests put in place of the overlay's message box, which waits for a person. Left empty, it is
// the program's own: a modal box with an OK button, no icon, caption "Kalvora", centred on the screen.
struct OverlayWindowHooks
{
    std::function<void(const QString& text)> Message;
};

class OverlayWindow : public QWidget
{
    Q_OBJECT

public:
    // The window is made hidden; its native window is made on the first show. The session and the
    // folders must outlive it.
    OverlayWindow(Session& session, const Folders& folders, OverlayWindowHooks hooks = {},
                  QWidget* parent = nullptr);
    ~OverlayWindow() override;

    // Showing chooses how the window is made see-through; it is made anew when that changed.
    void setVisible(bool visible) override;

    // Places the overlay at the settings' position on top of the always-on-top windows (without
    // activating it), builds the status line from news.xml's time and the week's source, requests a
    // repaint and announces NewsShown. The caller shows it.
    void ShowNews();
    // Marks the whole window for repainting; the paint follows from the event loop.
    void Repaint();
    // Every move of the overlay (ShowNews, the keys, follow mode): on a bare X server the shape is
    // taken away for the move, so the windows beneath are uncovered whole. The arrow keys move it
    // by 10 pixels each; those pressed while the keys' last move is under way (until the window
    // system has done it, at most 250 ms) move it once, by their sum, after it.
    void MoveTo(const QPoint& place);

    // Starts presenting alarm alarmId (1 or 2) with the picture at imageFileName and returns at once;
    // AlarmPresentationEnded follows. A presentation started while another runs takes it over. A
    // missing file shows "Image file not found: <path>" and the last picture is used. A file that
    // exists but cannot be loaded raises std::runtime_error naming it, and nothing is presented.
    void PresentAlarm(const QString& imageFileName, int alarmId);

    // While one of the program's other windows is active (the main window, a dialog, a message box),
    // the overlay gives way to it: out of the always-on-top windows, so that the active one is above
    // it and takes every click on it. Given back (on top again, raised) when another application's
    // window or the overlay itself is active.
    void GiveWay(bool giving);
    bool GivesWay() const { return GivingWay; }

    // The lock button: follow mode on or off (FollowMode::Toggle).
    void ToggleFollow();
    // A restart's lock to the window called name under the overlay's corner; false when there is none.
    bool RestoreFollow(const WindowSystem::WindowName& name);
    const FollowMode& Follow() const { return *Follower; }
    // The status line; empty until ShowNews.
    const QString& StatusLine() const { return LastUpdatedText; }
    const AlarmPresentation& Presentation() const { return Alarm->Presentation(); }
    // Whether a move of the keys is under way: keys pressed now wait for it.
    bool KeyMoveUnderWay() const { return KeyMove != nullptr; }
    // How the window was made see-through at its last show (None before the first).
    WindowSystem::Transparency WindowTransparency() const { return Kind; }
    // The window's shape as last worked out: its non-black pixels, in logical pixels (where the
    // window is shaped, as it was sent).
    QRegion ShapeRegion() const;
    // The rectangles of that shape as sent to the window system: runs of pixels merged across scanlines.
    int ShapeRectangleCount() const { return int(ShapeRects.size()); }
    // Where an alpha window takes clicks: the text cells of its last paint, in logical pixels.
    QRegion InputRegion() const;
    // The picture window's shape: the picture's non-black pixels, in its own coordinates.
    QRegion PictureShapeRegion() const { return Alarm->ShapeRegion(); }

signals:
    // ShowNews has placed the overlay and built its status line.
    void NewsShown();
    // The overlay was closed (Escape or the close command), also when it was already hidden.
    void Closed();
    // Follow mode was turned on or off; off also after a lock that found nothing to follow.
    void FollowModeSet(bool on);
    // An alarm presentation has ended (after every take-over).
    void AlarmPresentationEnded();
    // The alarm sound was started with this file.
    void AlarmSoundStarted(const QString& file);
    // The alarm sound could not be played, and why ("no audio output device").
    void AlarmSoundFailed(const QString& reason);
    // The user asked for the menu of the event on the row under the mouse (a right click on its text).
    void EventMenuRequested(const TNewsItem& event, const QPoint& globalPos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    const DisplaySettings& Display() const;
    // Keeps the overlay's place in the settings, where Save writes it.
    void StorePosition();
    // Picks the transparency for the next show; destroys a native window made for another one.
    void ChooseTransparency();
    // At most as large as the available area of the screen the overlay's corner is on.
    // place, when the table's corner there lies on a screen; else the primary screen's corner.
    static QPoint OnSomeScreen(const QPoint& place);
    void FitToScreen();
    // Hides and shows again, in a window made for the window system's present transparency.
    void SwitchTransparency();
    // After a paint of the whole window into device: the shape of its non-black pixels, worked out
    // and sent only when the table differs from the one whose shape was sent.
    void TakeShape(const QPaintDevice* device, size_t fingerprint);
    void SendShape();
    void TakeInputRegion(const std::vector<QRect>& cells);
    void SendInputRegion();
    void ShowMessage(const QString& text);
    // Moves by the keys pressed since the last move of theirs.
    void MoveByKeys();
    // Once the keys' move is done (or took too long), the keys pressed meanwhile move on.
    void CheckKeyMove();

    Session& Run;
    std::unique_ptr<WindowSystem::Layer> Windows;
    std::unique_ptr<FollowMode> Follower;
    std::unique_ptr<AlarmPicture> Alarm;
    OverlayWindowHooks Hooks;
    // The minute's repaint; it stands still while an alarm flashes.
    QTimer* RepaintTimer = nullptr;
    // The keys' move under way (the window system's mark after it) and since when, what the keys
    // pressed meanwhile add up to, and the check whether it is done.
    std::unique_ptr<WindowSystem::RequestMark> KeyMove;
    QElapsedTimer KeyMoveClock;
    QPoint PendingKeyMove;
    QTimer* KeyMoveTimer = nullptr;
    QString LastUpdatedText;

    WindowSystem::Transparency Kind = WindowSystem::Transparency::None; // of the native window
    std::unique_ptr<WindowSystem::WindowWatch> CompositingWatch;        // from the first show on
    // The colour key emulated by a shape: the table's non-black pixels as last painted, in device
    // pixels, and what they were painted from.
    std::vector<QRect> ShapeRects;
    qreal ShapeRatio = 1.0;
    std::optional<size_t> ShapeFingerprint;
    // The alpha window's input region: the text cells of the last paint, logical pixels.
    std::vector<QRect> Cells;
    bool GivingWay = false;
    // The rows of the last paint and their events as they were then.
    std::vector<LayoutRow> RowsShown;
    std::vector<TNewsItem> EventsShown;
};
