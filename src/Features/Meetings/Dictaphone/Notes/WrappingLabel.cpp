/*
 * Keeps a wrapped label's hinted height equal to what its text needs at its current width, and
 * asks for a new layout pass whenever that width changes.
 */
#include "Features/Meetings/Dictaphone/Notes/WrappingLabel.h"

#include <QResizeEvent>

WrappingLabel::WrappingLabel(QWidget *parent)
    : QLabel(parent)
{
    setWordWrap(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QSize WrappingLabel::sizeHint() const
{
    const QSize hint = QLabel::sizeHint();
    // Before the first layout the width is 0, so the label's own hinted width stands in when
    // measuring the height.
    const int w = width() > 0 ? width() : hint.width();
    return { hint.width(), heightForWidth(w) };
}

QSize WrappingLabel::minimumSizeHint() const { return { QLabel::minimumSizeHint().width(), sizeHint().height() }; }

void WrappingLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    if (event->oldSize().width() != event->size().width())
        updateGeometry();
}
