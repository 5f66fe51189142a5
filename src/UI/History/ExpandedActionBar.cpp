/*
 * Places the expanded item's three buttons by hand rather than through a layout. On every resize,
 * arrange() checks the widths needed for long and short titles and picks the first arrangement
 * that fits. It then retitles the two copy buttons to match and sets every geometry, growing the
 * bar to two rows when even the short titles don't fit. measure() lets widthNeeded(), sizeHint()
 * and minimumSizeHint() ask for a title's width without leaving the button retitled.
 */
#include "UI/History/ExpandedActionBar.h"

#include "DesignSystem/Controls/TButton.h"
#include "DesignSystem/Theme/TStyle.h"
#include "UI/Shell/MainWindowStyle.h"

namespace E = MainWindowStyle::Expanded;

namespace {
const QString longClean() { return QStringLiteral("Копировать чистый"); }
const QString longRaw() { return QStringLiteral("Копировать сырой"); }
const QString shortClean() { return QStringLiteral("Чистый"); }
const QString shortRaw() { return QStringLiteral("Сырой"); }

TButton *makeButton(const QString &title, TIcon icon, bool primary, bool feedback, bool dark, QWidget *parent)
{
    TButton::Options o;
    o.title = title;
    o.icon = icon;
    o.primary = primary;
    o.dark = dark;
    o.size = TButton::TButtonSize::sm;
    o.showSuccessFeedback = feedback;
    return new TButton(o, parent);
}
} // namespace

ExpandedActionBar::ExpandedActionBar(bool dark, QWidget *parent)
    : QWidget(parent)
    , m_clean(makeButton(longClean(), TIcon::copy, true, true, dark, this))
    , m_raw(makeButton(longRaw(), TIcon::copy, false, true, dark, this))
    , m_delete(makeButton(QStringLiteral("Удалить"), TIcon::trash, false, false, dark, this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The bar starts one button row tall; arrange() sets the height for two rows when that
    // arrangement is chosen.
    setFixedHeight(int(TStyle::Button::sm.height));
}

int ExpandedActionBar::measure(TButton *button, const QString &title)
{
    // If the title is already in place, the button is measured as it is. Otherwise it is retitled,
    // measured and set back, so the visible title does not change.
    if (button->title() == title)
        return button->sizeHint().width();
    const QString was = button->title();
    button->setTitle(title);
    const int w = button->sizeHint().width();
    button->setTitle(was);
    return w;
}

int ExpandedActionBar::widthNeeded(Arrangement arrangement) const
{
    const int del = m_delete->sizeHint().width();
    switch (arrangement) {
    case Arrangement::longTitles:
        // Both copy buttons, delete, three spacings and the least spacer must fit on one row.
        return measure(m_clean, longClean()) + measure(m_raw, longRaw()) + del + 3 * E::barSpacingLong + E::spacerMin;
    case Arrangement::shortTitles:
        return measure(m_clean, shortClean()) + measure(m_raw, shortRaw()) + del + 3 * E::barSpacingShort
            + E::spacerMin;
    case Arrangement::twoRows:
        // Two rows fit any width, so nothing is measured and 0 is returned.
        break;
    }
    return 0;
}

QSize ExpandedActionBar::sizeHint() const
{
    // The preferred width is the room needed for long titles on one row.
    return QSize(widthNeeded(Arrangement::longTitles), int(TStyle::Button::sm.height));
}

QSize ExpandedActionBar::minimumSizeHint() const
{
    // The least width must hold the short copy titles side by side, or the delete button alone,
    // whichever is wider; that is the two-row arrangement.
    const int w = std::max(
        measure(m_clean, shortClean()) + E::barSpacingShort + measure(m_raw, shortRaw()), m_delete->sizeHint().width());
    return QSize(w, int(TStyle::Button::sm.height));
}

void ExpandedActionBar::resizeEvent(QResizeEvent *) { arrange(); }

void ExpandedActionBar::arrange()
{
    const int w = width();
    const int h = int(TStyle::Button::sm.height);
    const int del = m_delete->sizeHint().width();
    const int longW = widthNeeded(Arrangement::longTitles);
    const int shortW = widthNeeded(Arrangement::shortTitles);

    int spacing;
    // Long titles win whenever they fit. Otherwise short titles go on one row if they fit, or else
    // on two rows; both short cases use the short spacing.
    if (longW <= w) {
        m_arrangement = Arrangement::longTitles;
        spacing = E::barSpacingLong;
    } else {
        m_arrangement = shortW <= w ? Arrangement::shortTitles : Arrangement::twoRows;
        spacing = E::barSpacingShort;
    }
    const bool isLong = m_arrangement == Arrangement::longTitles;
    // The titles are set before the size hints are read, so the geometry below matches the text
    // shown.
    m_clean->setTitle(isLong ? longClean() : shortClean());
    m_raw->setTitle(isLong ? longRaw() : shortRaw());

    const int cleanW = m_clean->sizeHint().width();
    const int rawW = m_raw->sizeHint().width();
    m_clean->setGeometry(0, 0, cleanW, h);
    m_raw->setGeometry(cleanW + spacing, 0, rawW, h);
    const int deleteTop = m_arrangement == Arrangement::twoRows ? h + E::barRowSpacing : 0;
    // Delete is right-aligned, or placed at x 0 if the bar is narrower than the button. In two
    // rows it moves below the copy buttons, with the row spacing between them.
    m_delete->setGeometry(std::max(0, w - del), deleteTop, del, h);
    const int total = deleteTop + h;
    // The fixed height is reset only when the row count changes, so a resize that keeps the
    // arrangement leaves it alone.
    if (height() != total)
        setFixedHeight(total);
}
