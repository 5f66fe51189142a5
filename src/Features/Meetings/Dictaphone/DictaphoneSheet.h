#pragma once

#include "DesignSystem/Theme/TTheme.h"

#include <QFont>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QWidget>

class QLabel;

// The content of one dictaphone sheet without its window: a column of fixed
// width on the window colour whose height follows its content. The host
// pushes the appearance in; main thread only.
class DictaphoneSheet : public QWidget
{
    Q_OBJECT

public:
    explicit DictaphoneSheet(int width, QWidget *parent = nullptr);

    bool dark() const { return m_dark; }
    void setDark(bool dark);

    // What the sheet is painted on.
    static QColor background(bool dark);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    enum class Tone { text, textMuted, red };

    // A plain-text label whose colour follows the appearance.
    QLabel *label(const QString &text, const QFont &font, Tone tone, bool wrap = false);
    TTheme theme() const { return TTheme(m_dark); }
    // After every change of appearance, for what labels do not cover.
    virtual void restyle() { }
    void paintEvent(QPaintEvent *event) override;

private:
    void colour(QLabel *label, Tone tone);

    int m_width;
    bool m_dark = false;
    QList<QPair<QPointer<QLabel>, Tone>> m_labels;
};
