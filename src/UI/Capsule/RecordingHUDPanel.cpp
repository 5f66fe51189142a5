/*
 * Builds and drives the floating capsule window. The constructor wraps the capsule view in a
 * frameless, unfocusable, input-transparent top-level widget. reposition() takes the screen under
 * the cursor and the size and position settings, and gets the frame from the pure placement().
 * orderFront() shows or raises the window. When no compositor is running, the window is masked to
 * the capsule's pill shape, and that mask is recomputed each time the capsule reports a pill
 * change.
 */
#include "UI/Capsule/RecordingHUDPanel.h"

#include "Platform/Windows/CompositorProbe.h"
#include "Storage/Settings/AppSettings.h"
#include "UI/Capsule/HUDStyle.h"
#include "UI/Capsule/RecordingHUD.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>
#include <QVBoxLayout>

#include <cmath>

RecordingHUDPanel::RecordingHUDPanel(RecordingHUD *rootView, AppSettings *settings)
    : QWidget(nullptr,
        Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
            | Qt::WindowTransparentForInput | Qt::X11BypassWindowManagerHint)
    , m_root(rootView)
    , m_settings(settings ? *settings : AppSettings::shared())
    , m_shaped(!CompositorProbe::shared().isCompositing())
{
    // Unmanaged by the window manager, the panel is on every workspace and
    // above full-screen windows, and can never be given the focus.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setWindowTitle(QStringLiteral("Talvona"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(rootView);
    setGeometry(0, 0, int(HUDStyle::panelWidth), int(HUDStyle::createdHeight));
    // Only a masked panel needs to follow the pill's geometry; while compositing, no connection is
    // made and the mask is never set.
    if (m_shaped)
        connect(rootView, &RecordingHUD::pillChanged, this, &RecordingHUDPanel::applyShape);
    // Sets the first mask before the panel is ever shown; it returns at once when compositing.
    applyShape();
}

QRect RecordingHUDPanel::placement(
    const QRect &screen, const QRect &workArea, const QString &hudSize, const QString &hudPosition)
{
    const int h = int(HUDStyle::sizeClass(hudSize).frameHeight);
    const int w = int(HUDStyle::panelWidth);
    // The panel is centred on the whole screen and rounded to the nearest pixel: a screen at x 0,
    // 1920 wide, with a panel 400 wide gives 960 - 200 = 760.
    const int x = int(std::lround(screen.x() + screen.width() / 2.0 - w / 2.0));
    // At the bottom, the frame ends bottomGap above the lower edge of the work area, which leaves
    // out taskbars. Otherwise it starts topOverlap above the work area's top, so part of it
    // reaches past that edge.
    const int y = HUDStyle::atBottom(hudPosition) ? workArea.y() + workArea.height() - int(HUDStyle::bottomGap) - h
                                                  : workArea.y() - int(HUDStyle::topOverlap);
    return { x, y, w, h };
}

void RecordingHUDPanel::reposition()
{
    // Follows the screen that holds the mouse cursor and falls back to the primary screen; if
    // there is neither, the panel stays where it is.
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect frame
        = placement(screen->geometry(), screen->availableGeometry(), m_settings.hudSize(), m_settings.hudPosition());
    // setGeometry is skipped when the frame is unchanged, so calling this for every state doesn't
    // touch the native window.
    if (frame != geometry())
        setGeometry(frame);
}

void RecordingHUDPanel::orderFront()
{
    // show() runs only while hidden; raise() runs every time, to put the panel back above windows
    // that came up since.
    if (!isVisible())
        show();
    raise();
}

void RecordingHUDPanel::applyShape()
{
    if (!m_shaped)
        return;
    // The pill rect is in the root view's coordinates; shifting it by the view's position puts it
    // in panel coordinates for the mask.
    const QRectF pill = m_root->pillRect().translated(m_root->pos());
    if (pill.isEmpty()) {
        // Nothing to show; an empty mask would mean "no mask".
        setMask(QRegion(0, 0, 1, 1));
        return;
    }
    QPainterPath shape;
    // A corner radius of half the height turns the rect into a full capsule with round ends.
    shape.addRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    // The curved path is flattened to a polygon with integer points, because a mask is a pixel
    // region.
    setMask(QRegion(shape.toFillPolygon().toPolygon()));
}
