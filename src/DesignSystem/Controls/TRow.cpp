/*
 * Lays out a settings row as a horizontal box: a text column of title and hint that takes the
 * spare width, a minimum gap, then an optional content widget aligned right. Colours follow the
 * dark flag through restyle.
 */
#include "DesignSystem/Controls/TRow.h"

#include "DesignSystem/Theme/TFont.h"
#include "DesignSystem/Theme/TStyle.h"
#include "DesignSystem/Theme/TTheme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace S = TStyle::Row;

namespace {
void colour(QLabel *label, const QColor &color)
{
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
}
} // namespace

TRow::TRow(const QString &title, const std::optional<QString> &hint, bool dark, QWidget *content, QWidget *parent)
    : QWidget(parent)
    , m_dark(dark)
    , m_title(new QLabel(title, this))
    , m_hint(new QLabel(this))
    , m_row(new QHBoxLayout(this))
{
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(TFont::display(S::titleSize, QFont::Medium));
    m_hint->setTextFormat(Qt::PlainText);
    m_hint->setFont(TFont::display(S::hintSize, QFont::Normal));
    m_hint->setWordWrap(true);
    // A missing hint hides the label, while an empty string keeps it visible.
    setHint(hint);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(int(S::lineSpacing));
    texts->setContentsMargins(0, 0, 0, 0);
    texts->addWidget(m_title);
    texts->addWidget(m_hint);

    m_row->setContentsMargins(int(S::padX), int(S::padY), int(S::padX), int(S::padY));
    m_row->setSpacing(int(S::spacing));
    m_row->addLayout(texts, 1);
    // This spacer keeps at least spacerMin between the texts and the content, even when the texts
    // take the stretch.
    m_row->addSpacerItem(new QSpacerItem(int(S::spacerMin), 0, QSizePolicy::Minimum, QSizePolicy::Minimum));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    if (content)
        setContent(content);
    restyle();
}

void TRow::setContent(QWidget *content)
{
    if (content == m_content)
        return;
    // m_content is a QPointer, so a content deleted elsewhere reads as null here and is not
    // deleted twice; passing null removes the current content.
    delete m_content;
    m_content = content;
    if (content)
        m_row->addWidget(content, 0, Qt::AlignVCenter | Qt::AlignRight);
}

void TRow::setTitle(const QString &title) { m_title->setText(title); }

void TRow::setHint(const std::optional<QString> &hint)
{
    m_hint->setText(hint.value_or(QString()));
    m_hint->setVisible(hint.has_value());
}

void TRow::setDark(bool dark)
{
    if (dark == m_dark)
        return;
    m_dark = dark;
    restyle();
    Q_EMIT darkChanged(dark);
}

void TRow::restyle()
{
    const TTheme t(m_dark);
    colour(m_title, t.text());
    colour(m_hint, t.textMuted());
}
