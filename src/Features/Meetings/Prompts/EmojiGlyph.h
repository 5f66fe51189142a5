#pragma once

#include <QString>
#include <QWidget>

// One of the few emoji the sheets show, drawn by us in its usual colours: a
// desktop without a colour emoji font would show an empty box instead. It
// takes the square a glyph of that point size would take.
class EmojiGlyph : public QWidget
{
    Q_OBJECT

public:
    enum class Kind { warning, checkMark, hourglass, headphones };

    EmojiGlyph(Kind kind, qreal pointSize, QWidget *parent = nullptr);

    Kind kind() const { return m_kind; }
    // The character it stands for ("⚠️", "✅", "⏳", "🎧").
    QString text() const { return textOf(m_kind); }
    static QString textOf(Kind kind);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Kind m_kind;
    qreal m_pointSize;
};
