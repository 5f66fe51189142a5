#pragma once

#include <QString>
#include <QWidget>

// The emoji the processing sheet shows ("✅", "⚠️", "⏳"), drawn by us in their
// usual colours: a desktop without a colour emoji font would show an empty
// box. It takes the square a glyph of that point size would take.
class DictaphoneResultGlyph : public QWidget
{
    Q_OBJECT

public:
    enum class Kind { done, warning, hourglass };

    DictaphoneResultGlyph(Kind kind, qreal pointSize, QWidget *parent = nullptr);

    Kind kind() const { return m_kind; }
    QString text() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Kind m_kind;
    qreal m_size;
};
