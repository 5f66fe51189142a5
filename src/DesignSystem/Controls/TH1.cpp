/*
 * Builds a page heading as a column of labels: an optional upper-cased eyebrow, then the title,
 * each in a kerned display font. Colours come from the theme for the current dark flag. restyle
 * applies them to the labels' palettes once at construction and again whenever setDark changes the
 * flag.
 */
#include "DesignSystem/Controls/TH1.h"

#include "DesignSystem/Theme/TFont.h"
#include "DesignSystem/Theme/TStyle.h"
#include "DesignSystem/Theme/TTheme.h"

#include <QFontMetrics>
#include <QLabel>
#include <QVBoxLayout>

namespace S = TStyle::H1;

namespace {
// Sets only the WindowText role, the one a QLabel paints its text with, on a copy of the label's
// palette.
void colour(QLabel *label, const QColor &color)
{
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
}
} // namespace

TH1::TH1(const QString &title, const std::optional<QString> &eyebrow, bool dark, QWidget *parent)
    : QWidget(parent)
    , m_dark(dark)
    , m_title(new QLabel(title, this))
{
    auto *column = new QVBoxLayout(this);
    // The bottom margin gives the space under the heading; the other sides stay flush.
    column->setContentsMargins(0, 0, 0, int(S::bottom));
    column->setSpacing(int(S::spacing));
    if (eyebrow) {
        // QString::toUpper is the full Unicode mapping, the same in every locale.
        m_eyebrow = new QLabel(eyebrow->toUpper(), this);
        m_eyebrow->setTextFormat(Qt::PlainText);
        m_eyebrow->setFont(TFont::kerned(TFont::display(S::eyebrowSize, QFont::DemiBold), S::eyebrowKerning));
        // An empty eyebrow still keeps its line.
        m_eyebrow->setMinimumHeight(QFontMetrics(m_eyebrow->font()).height());
        column->addWidget(m_eyebrow);
    }
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(TFont::kerned(TFont::display(S::titleSize, QFont::Bold), S::titleKerning));
    column->addWidget(m_title);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    restyle();
}

void TH1::setDark(bool dark)
{
    if (dark == m_dark)
        return;
    m_dark = dark;
    restyle();
    Q_EMIT darkChanged(dark);
}

void TH1::restyle()
{
    const TTheme t(m_dark);
    colour(m_title, t.text());
    if (m_eyebrow)
        colour(m_eyebrow, t.textMuted());
}
