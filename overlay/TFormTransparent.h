// The news overlay: a borderless, always-on-top window that shows only the news table and, during an
// alarm, the alarm picture. Everything painted exactly black is see-through and lets clicks through;
// the text stays opaque and clickable, and a click on it activates the window for its keys. How that
// is done depends on the window system (WindowSystem::Transparency): chosen at each show, and again
// at the next paint when a compositing manager starts or stops meanwhile.
#pragma once

#include "desktop/WindowSystem.h"
#include "news/Selections.h"
#include "overlay/AlarmPicture.h"
#include "overlay/FollowMode.h"
#include "platform/DateTime.h"

#include <QRect>
#include <QRegion>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class MainWindowLink;
class QTimer;
struct DisplayPeriod;
struct NewsLayout;
struct SharedValues;

// What tests put in place of the overlay's message box, which waits for a person. Left empty, it is
// the program's own: a modal box with an OK button, no icon, caption "Kalvora", centred on the screen.
struct TFormTransparentHooks
{
    std::function<void(const QString& text)> Message;
};

class TFormTransparent : public QWidget
{
    Q_OBJECT

public:
    // The window is made hidden; its native window is made on the first show. Both references must
    // outlive it.
    TFormTransparent(SharedValues& shared, MainWindowLink& link, TFormTransparentHooks hooks = {},
                     QWidget* parent = nullptr);
    ~TFormTransparent() override;

    // Showing chooses how the window is made see-through; it is made anew when that changed.
    void setVisible(bool visible) override;

    // Places the overlay at OverlayLeft/OverlayTop on top of the always-on-top windows (without
    // activating it), builds the status line from news.xml's time and FeedSource, requests a
    // repaint and announces NewsShown. The caller shows it.
    void ShowNews();
    // Marks the whole window for repainting; the paint follows from the event loop.
    void RePaintWindow();
    // Every move of the overlay (ShowNews, the keys, follow mode): on a bare X server the shape is
    // taken away for the move, so the windows beneath are uncovered whole.
    void MoveTo(const QPoint& place);
    // Rewrites the pause file for the selected period now, as a paint would (when the list has items
    // and a period is selected), shown or hidden; the caller has checked that "Generate pause file"
    // is on. A failure is reported once, like the paint's. The overlay reads the time from the main window's
    // clock (MainWindowLink::CurrentTime), once per paint or write.
    void RewritePauseFile();

    // Presents alarm AlarmId_ (1 or 2) with the picture at imageFileName and returns when the
    // presentation has ended, keeping the program responsive meanwhile. A call made while another
    // presentation runs takes it over; both return at its end, the later call first. A missing file
    // shows "Image file not found: <path>" and the last picture is used. A file that exists but
    // cannot be loaded raises std::runtime_error naming it, and nothing is presented.
    void TriggerAlarm(const QString& imageFileName, int AlarmId_);

    // The lock button: follow mode on or off (FollowMode::Toggle).
    void ToggleFollow();
    const FollowMode& Follow() const { return *Follower; }
    // The status line; empty until ShowNews.
    const QString& StatusLine() const { return LastUpdatedText; }
    const AlarmPresentation& Presentation() const { return Alarm->Presentation(); }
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
    // The keys changed NewsFontSize.
    void FontSizeChanged();
    // The overlay was closed (Escape or the close command), also when it was already hidden.
    void Closed();
    // Follow mode was turned on or off; off also after a lock that found nothing to follow.
    void FollowModeSet(bool on);
    // The alarm sound was started with this file.
    void AlarmSoundStarted(const QString& file);
    // The alarm sound could not be played, and why ("no audio output device").
    void AlarmSoundFailed(const QString& reason);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override; // FormKeyDown
    void closeEvent(QCloseEvent* event) override;  // FormClose
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    // The minute's repaint; its object name is the same.
    QTimer* TimerRepaint = nullptr;
    QString LastUpdatedText;

    void TimerRepaintTimer();
    // Writes the pause file for period as at now, when "Generate pause file" is on.
    void WriteNewsToPauseFile(const Selections& selections, const DisplayPeriod& period, TDateTime now);
    // Picks the transparency for the next show; destroys a native window made for another one.
    void ChooseTransparency();
    // Hides and shows again, in a window made for the window system's present transparency.
    void SwitchTransparency();
    // After a paint of the whole window into device: the shape of its non-black pixels, worked out
    // and sent only when the table differs from the one whose shape was sent.
    void TakeShape(const QPaintDevice* device, size_t fingerprint);
    void SendShape();
    void TakeInputRegion(const std::vector<QRect>& cells);
    void SendInputRegion();
    void ShowMessage(const QString& text);

    SharedValues& Shared;
    MainWindowLink& Link;
    std::unique_ptr<WindowSystem::Layer> Windows;
    std::unique_ptr<FollowMode> Follower;
    std::unique_ptr<AlarmPicture> Alarm;
    TFormTransparentHooks Hooks;

    WindowSystem::Transparency Kind = WindowSystem::Transparency::None; // of the native window
    std::unique_ptr<WindowSystem::WindowWatch> CompositingWatch;        // from the first show on
    // The colour key emulated by a shape: the table's non-black pixels as last painted, in device
    // pixels, and what they were painted from.
    std::vector<QRect> ShapeRects;
    qreal ShapeRatio = 1.0;
    std::optional<size_t> ShapeFingerprint;
    // The alpha window's input region: the text cells of the last paint, logical pixels.
    std::vector<QRect> Cells;

    // The pause-file failure that was reported, so that a lasting failure is reported once.
    bool PauseFileFailureReported = false;
    QString PauseFileFailurePath;
};
