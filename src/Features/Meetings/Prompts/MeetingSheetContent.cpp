/*
 * Base for the recording sheets: a fixed-width widget that paints an opaque window colour and
 * takes light or dark from the shared system appearance, following its changes. Labels made
 * through label are remembered with their tone. setDark recolours them, then calls the subclass's
 * restyle for everything else. sizeHint gives the fixed width and the layout's height at that
 * width, and fitHeight pins the widget to that height.
 */
#include "Features/Meetings/Prompts/MeetingSheetContent.h"

#include "Platform/System/SystemAppearance.h"

#include <QLabel>
#include <QLayout>
#include <QPainter>

MeetingSheetContent::MeetingSheetContent(int width, QWidget *parent)
    : QWidget(parent)
    , m_dark(SystemAppearance::shared().isDark())
{
    setFixedWidth(width);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAutoFillBackground(false);
    // setDark is also public, so the owner of a sheet may set the appearance directly.
    connect(&SystemAppearance::shared(), &SystemAppearance::darkChanged, this, &MeetingSheetContent::setDark);
    TTheme::followAccent(this);
}

void MeetingSheetContent::setDark(bool dark)
{
    m_dark = dark;
    for (const auto &[label, tone] : std::as_const(m_labels)) {
        // Labels deleted since they were made have a null QPointer and are skipped.
        if (label)
            colourLabel(label, tone);
    }
    restyle();
    update();
}

QSize MeetingSheetContent::sizeHint() const
{
    const int w = width();
    // totalHeightForWidth gives -1 when no item's height depends on width, and the fallback then
    // uses the plain size hint.
    const int h = layout() ? layout()->totalHeightForWidth(w) : 0;
    return QSize(w, h > 0 ? h : (layout() ? layout()->totalSizeHint().height() : 0));
}

void MeetingSheetContent::fitHeight() { setFixedHeight(sizeHint().height()); }

QColor MeetingSheetContent::background(const TTheme &theme)
{
    QColor c = theme.windowBg();
    c.setAlphaF(1.f);
    return c;
}

QLabel *MeetingSheetContent::label(const QString &text, const QFont &font, Tone tone, bool wrap, QWidget *parent)
{
    auto *l = new QLabel(text, parent ? parent : this);
    // Nothing shown in a sheet is markup, least of all a text from the server.
    l->setTextFormat(Qt::PlainText);
    // Inside a button a label would take the button's text colour.
    l->setForegroundRole(QPalette::WindowText);
    l->setFont(font);
    l->setWordWrap(wrap);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Entries are never removed; setTone finds them by pointer.
    m_labels.append({ l, tone });
    colourLabel(l, tone);
    return l;
}

void MeetingSheetContent::setTone(QLabel *label, Tone tone)
{
    for (auto &entry : m_labels) {
        if (entry.first == label)
            entry.second = tone;
    }
    // A label made elsewhere is still coloured, but it does not follow later appearance changes.
    colourLabel(label, tone);
}

void MeetingSheetContent::colourLabel(QLabel *label, Tone tone)
{
    const TTheme t(m_dark);
    QPalette pal = label->palette();
    switch (tone) {
    case Tone::text:
        pal.setColor(QPalette::WindowText, t.text());
        break;
    case Tone::textMuted:
        pal.setColor(QPalette::WindowText, t.textMuted());
        break;
    case Tone::red:
        pal.setColor(QPalette::WindowText, t.red());
        break;
    }
    label->setPalette(pal);
}

void MeetingSheetContent::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), background(theme()));
}
