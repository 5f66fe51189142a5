#pragma once

#include <QWidget>

// The backdrop placed behind a window's or panel's content. The desktop
// offers no blur to applications, so it is a translucent fill in the theme's
// window colour; material and blending mode are kept for callers.
class VisualEffectBlur : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY darkChanged)

public:
    enum class Material { windowBackground, underWindowBackground, sidebar, popover, menu, hudWindow };
    enum class BlendingMode { behindWindow, withinWindow };

    VisualEffectBlur(Material material, BlendingMode blendingMode, bool dark, QWidget *parent = nullptr);

    Material material() const { return m_material; }
    void setMaterial(Material material) { m_material = material; }
    BlendingMode blendingMode() const { return m_blendingMode; }
    void setBlendingMode(BlendingMode mode) { m_blendingMode = mode; }
    bool dark() const { return m_dark; }
    void setDark(bool dark);

Q_SIGNALS:
    void darkChanged(bool dark);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Material m_material;
    BlendingMode m_blendingMode;
    bool m_dark;
};
