#pragma once

#include <QRect>
#include <QString>
#include <QWidget>

class AppSettings;
class RecordingHUD;

// The floating window that carries the recording capsule: frameless, above
// other windows on every workspace, never focused, and transparent to the
// mouse. It exists only while the capsule is shown. Main thread only.
class RecordingHUDPanel : public QWidget
{
    Q_OBJECT

public:
    // Takes the capsule as its content; not shown yet.
    explicit RecordingHUDPanel(RecordingHUD *rootView, AppSettings *settings = nullptr);

    // Sizes and places the panel on the screen in use by the size and
    // position settings; moves the window only when that changes anything.
    void reposition();
    // Shows the panel, or brings it back to the top, without activating anything.
    void orderFront();

    RecordingHUD *rootView() const { return m_root; }

    // The panel's frame on a screen with this geometry and work area.
    static QRect placement(
        const QRect &screen, const QRect &workArea, const QString &hudSize, const QString &hudPosition);

private:
    void applyShape();

    RecordingHUD *m_root;
    AppSettings &m_settings;
    bool m_shaped; // no compositor: cut to the pill
};
