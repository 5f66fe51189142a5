#pragma once

#include "DesignSystem/Icons/TIcon.h"

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QWidget>

#include <functional>
#include <optional>

// Small pieces the detail screen is drawn with. Every text here is painted as
// plain text: backend text never turns into markup or links.

// Wrapped plain text that breaks inside a word when a word is longer than
// the line, so a long unbroken string never widens its column.
class DetailTextBlock : public QWidget
{
    Q_OBJECT

public:
    DetailTextBlock(const QString &text, const QFont &font, const QColor &color, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    void setColor(const QColor &color);
    void setLineSpacing(qreal extra);
    void setCentered(bool centered);
    // Lines at most this wide, in a column centred in the widget (0: the whole width).
    void setColumnWidth(int width);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QFont m_font;
    QColor m_color;
    qreal m_lineSpacing = 0;
    bool m_centered = false;
    int m_column = 0;
};

// One line of plain text cut with an ellipsis to the width it gets.
class ElidingLabel : public QWidget
{
    Q_OBJECT

public:
    ElidingLabel(const QFont &font, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    void setColor(const QColor &color);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QFont m_font;
    QColor m_color;
};

// A capsule chip: a coloured dot and a coloured text on a tinted fill, or an
// icon and a muted text on the surface colour.
class DetailChip : public QWidget
{
    Q_OBJECT

public:
    // Coloured: dot and text in `color`, fill at 0.12, outline at 0.3.
    DetailChip(const QString &text, const QColor &color, QWidget *parent = nullptr);
    // Meta: icon and text in `muted`, on `fill` outlined with `hairline`.
    DetailChip(TIcon icon, const QString &text, const QColor &muted, const QColor &fill, const QColor &hairline,
        QWidget *parent = nullptr);

    QString text() const { return m_text; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    std::optional<TIcon> m_icon;
    QColor m_color;
    QColor m_fill;
    QColor m_border;
    QFont m_font;
};

// The header's square bordered buttons that show only a symbol; the name is
// kept for accessibility.
class DetailToolButton : public QAbstractButton
{
    Q_OBJECT

public:
    enum class Glyph { showDialog, summaryOnly, window, folder, share, trash };

    DetailToolButton(Glyph glyph, const QString &accessibleName, bool dark, QWidget *parent = nullptr);

    Glyph glyph() const { return m_glyph; }
    void setGlyph(Glyph glyph, const QString &accessibleName);
    void setDark(bool dark);

    QSize sizeHint() const override { return { 30, 28 }; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    Glyph m_glyph;
    bool m_dark;
    bool m_hover = false;
};

// A text-only button without background: the look of a link.
class DetailLinkButton : public QAbstractButton
{
    Q_OBJECT

public:
    DetailLinkButton(const QString &text, const QFont &font, const QColor &color, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont m_font;
    QColor m_color;
};

// The soft accent pill of "Отправить заново" and "Пересобрать сводку": a label
// with a small spinner in front while busy. Disabled while busy.
class DetailPillButton : public QAbstractButton
{
    Q_OBJECT

public:
    DetailPillButton(const QString &idleText, const QString &busyText, bool dark, QWidget *parent = nullptr);

    void setBusy(bool busy);
    bool busy() const { return m_busy; }
    QString shownText() const { return m_busy ? m_busyText : m_idleText; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_idleText;
    QString m_busyText;
    bool m_dark;
    bool m_busy = false;
    QWidget *m_spinner;
};

class QLabel;
class QScrollBar;

namespace DetailStyle {
// A slim scroll bar without arrows, its handle in `handle`. Styles only the
// bar itself, so the palette of everything around it stays as it is.
void styleScrollBar(QScrollBar *bar, const QColor &handle);
// The text colour of a widget's palette.
void setTextColor(QWidget *widget, const QColor &color);
// A QLabel in plain-text mode (never markup) with its font and colour.
QLabel *plainLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent);
} // namespace DetailStyle
