#pragma once

#include <QList>
#include <QWidget>

class QAbstractButton;
class TSegmented;
class TToggle;

// The "Общие" page: accent colour, launch at login, the recording capsule
// and the ready sound. Launch at login is the autostart entry on disk: the
// switch shows whether it is there and creates or removes it.
class SettingsGeneralView : public QWidget
{
    Q_OBJECT

public:
    explicit SettingsGeneralView(bool dark, QWidget *parent = nullptr);

    // The two swatches, teal then lime.
    QAbstractButton *swatch(int index) const { return m_swatches.value(index); }
    // Whether swatch `index` carries the check.
    bool isSwatchSelected(int index) const;
    TToggle *launchToggle() const { return m_launch; }
    TToggle *hudToggle() const { return m_hud; }
    TSegmented *soundControl() const { return m_sound; }

private:
    void syncFromStore();
    void setLaunchAtLogin(bool on);

    bool m_dark;
    QList<QAbstractButton *> m_swatches;
    TToggle *m_launch;
    TToggle *m_hud;
    TSegmented *m_sound;
};
