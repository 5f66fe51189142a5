/*
 * Draws a rounded search box holding a frameless QLineEdit, placed to the right of a painted
 * magnifier icon. The widget paints the background, border and icon, while the edit only shows its
 * text over a transparent base. The edit's textChanged is forwarded as this widget's own signal.
 * minimumWidthHint is the floor that the header's layout uses for the field.
 */
#include "UI/History/HistorySearchField.h"

#include "DesignSystem/Icons/TIconPainter.h"
#include "DesignSystem/Theme/TFont.h"
#include "DesignSystem/Theme/TStyle.h"
#include "DesignSystem/Theme/TTheme.h"
#include "UI/Shell/MainWindowStyle.h"

#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace H = MainWindowStyle::History;

namespace {
// The icon's frame is rounded up, so the layout reserves whole pixels for it.
int iconSide() { return int(std::ceil(TIconPainter::frameSide(H::searchIconSize))); }
} // namespace

HistorySearchField::HistorySearchField(bool dark, QWidget *parent)
    : QWidget(parent)
    , m_dark(dark)
    , m_edit(new QLineEdit(this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(H::searchHeight);
    m_edit->setFrame(false);
    m_edit->setPlaceholderText(QStringLiteral("Поиск…"));
    m_edit->setFont(TFont::display(H::searchFontSize, QFont::Normal));
    // The macOS focus ring is turned off; the box draws its own border.
    m_edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_edit->setAutoFillBackground(false);
    connect(m_edit, &QLineEdit::textChanged, this, &HistorySearchField::textChanged);
    // The palette is applied at construction as well as on every theme change.
    restyle();
}

QString HistorySearchField::text() const { return m_edit->text(); }

void HistorySearchField::setDark(bool dark)
{
    if (dark == m_dark)
        return;
    m_dark = dark;
    restyle();
    update();
}

void HistorySearchField::restyle()
{
    const TTheme t(m_dark);
    QPalette pal = m_edit->palette();
    // A transparent base lets the painted box show through the edit.
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Text, t.text());
    pal.setColor(QPalette::PlaceholderText, t.textMuted());
    m_edit->setPalette(pal);
}

int HistorySearchField::minimumWidthHint() const
{
    const QFontMetrics fm(m_edit->font());
    // Both paddings, the icon, the gap and the whole placeholder, plus 8 px of slack, so the
    // placeholder is not cut at the minimum width.
    return 2 * H::searchPadX + iconSide() + H::searchGap + fm.horizontalAdvance(m_edit->placeholderText()) + 8;
}

QSize HistorySearchField::sizeHint() const { return QSize(H::searchMaxWidth, H::searchHeight); }

QSize HistorySearchField::minimumSizeHint() const { return QSize(minimumWidthHint(), H::searchHeight); }

void HistorySearchField::resizeEvent(QResizeEvent *)
{
    // The edit starts after the padding, icon and gap, is centred at its own height, and its width
    // never goes below zero.
    const int left = H::searchPadX + iconSide() + H::searchGap;
    const int h = m_edit->sizeHint().height();
    m_edit->setGeometry(left, (height() - h) / 2, std::max(0, width() - left - H::searchPadX), h);
}

// A click on the padding or the icon also focuses the edit.
void HistorySearchField::mousePressEvent(QMouseEvent *) { m_edit->setFocus(Qt::MouseFocusReason); }

void HistorySearchField::paintEvent(QPaintEvent *)
{
    const TTheme t(m_dark);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    QPainterPath back;
    back.addRoundedRect(box, H::searchRadius, H::searchRadius);
    p.fillPath(back, t.inputBg());
    // The border is stroked half its width inside the box, so it is not clipped at the edges; the
    // corner radius shrinks by the same inset to keep the corners concentric.
    const qreal inset = TStyle::borderWidth / 2;
    p.setPen(QPen(t.hairlineStrong(), TStyle::borderWidth));
    p.drawRoundedRect(box.adjusted(inset, inset, -inset, -inset), H::searchRadius - inset, H::searchRadius - inset);
    const qreal side = iconSide();
    // The icon is centred in its frame, just right of the left padding.
    TIconPainter::paint(
        p, TIcon::search, H::searchIconSize, QPointF(H::searchPadX + side / 2, box.center().y()), t.textMuted());
}
