/*
 * Base widget of a dictaphone sheet: a fixed width, an opaque window-colour background, and labels
 * whose colour follows a light/dark flag. Subclasses create their labels through label(), which
 * records each label with its tone. setDark then recolours every recorded label that still exists
 * and calls the restyle hook for anything else. sizeHint asks the layout for the height that fits
 * the fixed width.
 */
#include "Features/Meetings/Dictaphone/DictaphoneSheet.h"

#include <QLabel>
#include <QLayout>
#include <QPainter>

DictaphoneSheet::DictaphoneSheet(int width, QWidget *parent)
    : QWidget(parent)
    , m_width(width)
{
    setFixedWidth(width);
    // paintEvent fills the whole rectangle with an opaque colour, so Qt need not clear the area
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void DictaphoneSheet::setDark(bool dark)
{
    // With no change there is no recolouring and no repaint.
    if (dark == m_dark)
        return;
    m_dark = dark;
    for (const auto &[label, tone] : m_labels) {
        // Entries are QPointers, so a label deleted since it was made is null and skipped.
        if (label)
            colour(label, tone);
    }
    // Runs after m_dark is set, so subclasses read the new theme.
    restyle();
    update();
}

QColor DictaphoneSheet::background(bool dark)
{
    // The window colour without its see-through part: a dialog has nothing to blur.
    QColor c = TTheme(dark).windowBg();
    c.setAlpha(255);
    return c;
}

QSize DictaphoneSheet::sizeHint() const
{
    // Word-wrapped labels make the height depend on the width, so it is asked for at the fixed
    // width; without a layout the sheet asks for no height.
    const int h = layout()
        ? layout()->hasHeightForWidth() ? layout()->heightForWidth(m_width) : layout()->sizeHint().height()
        : 0;
    return { m_width, h };
}

QLabel *DictaphoneSheet::label(const QString &text, const QFont &font, Tone tone, bool wrap)
{
    auto *l = new QLabel(text, this);
    // Plain text: characters that look like markup are shown as typed.
    l->setTextFormat(Qt::PlainText);
    l->setFont(font);
    if (wrap) {
        l->setWordWrap(true);
        l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        // A Minimum vertical policy lets a wrapped label grow to all its lines but never shrink
        // below them.
        l->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    }
    m_labels.append({ l, tone });
    colour(l, tone);
    return l;
}

void DictaphoneSheet::colour(QLabel *label, Tone tone)
{
    const TTheme t = theme();
    // Any tone other than red and textMuted gets the normal text colour.
    const QColor c = tone == Tone::red ? t.red() : tone == Tone::textMuted ? t.textMuted() : t.text();
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, c);
    p.setColor(QPalette::Text, c);
    label->setPalette(p);
}

void DictaphoneSheet::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), background(m_dark));
}
