#pragma once

#include "DesignSystem/Theme/TTheme.h"

#include <QFont>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QWidget>

class QLabel;

// What one sheet of the call-recording flow shows, without its window: a
// column of fixed width on the window colour, its height following its
// content. It takes the desktop's appearance and follows its changes.
// Main thread only.
class MeetingSheetContent : public QWidget
{
    Q_OBJECT

public:
    explicit MeetingSheetContent(int width, QWidget *parent = nullptr);

    bool dark() const { return m_dark; }
    void setDark(bool dark);

    // The fixed width and the height the content needs at that width.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // Makes the content exactly as tall as it needs at its width.
    void fitHeight();
    // The window colour, opaque: a sheet is a window of its own, with nothing
    // behind it to show through.
    static QColor background(const TTheme &theme);

    // Escape in the sheet's window. Most sheets ignore it: only their own
    // buttons move the flow on.
    virtual void escape() { }

protected:
    enum class Tone { text, textMuted, red };

    // A plain-text label coloured by a theme role that follows the appearance.
    QLabel *label(const QString &text, const QFont &font, Tone tone, bool wrap = false, QWidget *parent = nullptr);
    void setTone(QLabel *label, Tone tone);
    TTheme theme() const { return TTheme(m_dark); }
    // Called after every change of appearance, to recolour what labels do not.
    virtual void restyle() { }

    void paintEvent(QPaintEvent *event) override;

private:
    void colourLabel(QLabel *label, Tone tone);

    bool m_dark;
    QList<QPair<QPointer<QLabel>, Tone>> m_labels;
};
