#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class SettingsSheet;
class TAnimatedValue;

// The settings sheet drawn inside the main window: a dimmed backdrop over
// everything, the sheet centred on it with a rounded rim and a shadow. It
// fades in while the sheet grows from 0.98, and back out. A click on the
// backdrop (not on the sheet) asks to close.
class SettingsOverlay : public QWidget
{
    Q_OBJECT

public:
    SettingsOverlay(SettingsSheet *sheet, bool dark, QWidget *parent);

    // Shows or hides with the animation; hiding ends with the widget hidden.
    void setShown(bool shown);
    void setDark(bool dark);

    SettingsSheet *sheet() const { return m_sheet; }
    // Where the sheet sits when fully shown.
    QRect sheetRect() const;
    // 0 hidden .. 1 shown.
    qreal progress() const;

    std::function<void()> onBackdropClick;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void place();

    SettingsSheet *m_sheet;
    QWidget *m_rim;
    bool m_dark;
    bool m_shown = false;
    TAnimatedValue *m_progress;
};
