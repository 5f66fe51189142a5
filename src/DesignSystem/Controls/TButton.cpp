/*
 * Implements the capsule text button. Options are moved into m_opt, and the tap callback lives
 * apart in the public action member. A click runs tapped, which calls action and, with feedback
 * on, animates m_success from 0 to 1 and schedules its return to 0. Both sizeHint and paintEvent
 * read that shared progress: the width interpolates between the normal and the confirming label,
 * and the two labels cross-fade. The glow shadow is recomputed whenever the accent, primary or
 * ghost changes.
 */
#include "DesignSystem/Controls/TButton.h"

#include "DesignSystem/Icons/TIconPainter.h"
#include "DesignSystem/Theme/TAnimatedValue.h"
#include "DesignSystem/Theme/TClock.h"
#include "DesignSystem/Theme/TFont.h"
#include "DesignSystem/Theme/TMotion.h"
#include "DesignSystem/Theme/TShadow.h"
#include "DesignSystem/Theme/TStyle.h"
#include "DesignSystem/Theme/TTheme.h"
#include "Storage/Settings/AppSettings.h"

#include <QFontMetricsF>
#include <QLayout>
#include <QPainter>

#include <cmath>

namespace S = TStyle::Button;

namespace {
// sm has no case of its own; it falls through to the final return.
const S::Metrics &metrics(TButton::TButtonSize size)
{
    switch (size) {
    case TButton::TButtonSize::md:
        return S::md;
    case TButton::TButtonSize::lg:
        return S::lg;
    case TButton::TButtonSize::sm:
        break;
    }
    return S::sm;
}

QFont titleFont(TButton::TButtonSize size)
{
    return TFont::kerned(TFont::display(metrics(size).fontSize, QFont::DemiBold), S::kerning);
}
} // namespace

TButton::TButton(Options options, QWidget *parent)
    : QAbstractButton(parent)
    , action(std::move(options.action))
    , m_opt(std::move(options))
    , m_success(new TAnimatedValue(0, this))
{
    // action is declared before m_opt, so options.action is moved out before options itself is
    // moved. Clearing m_opt.action leaves the callable only in the public member.
    m_opt.action = nullptr;
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(m_opt.title);
    connect(this, &QAbstractButton::clicked, this, &TButton::tapped);
    // Every animation step changes the interpolated size hint, so the button refits on each frame,
    // not only at the end.
    connect(m_success, &TAnimatedValue::valueChanged, this, [this] {
        fitIfNoLayout();
        update();
    });
    // The glow colour is taken from the accent, so it is rebuilt when the theme colour setting
    // changes.
    connect(&AppSettings::shared(), &AppSettings::themeColorChanged, this, [this] {
        syncGlow();
        update();
    });
    syncGlow();
}

TButton::TButton(const QString &title, bool dark, QWidget *parent)
    : TButton(Options { .title = title, .dark = dark }, parent)
{
}

void TButton::setTitle(const QString &title)
{
    if (title == m_opt.title)
        return;
    m_opt.title = title;
    setAccessibleName(title);
    contentChanged();
}

void TButton::setPrimary(bool primary)
{
    if (primary == m_opt.primary)
        return;
    m_opt.primary = primary;
    syncGlow();
    update();
}

void TButton::setGhost(bool ghost)
{
    if (ghost == m_opt.ghost)
        return;
    m_opt.ghost = ghost;
    syncGlow();
    update();
}

void TButton::setDark(bool dark)
{
    if (dark == m_opt.dark)
        return;
    m_opt.dark = dark;
    update();
    Q_EMIT darkChanged(dark);
}

void TButton::setButtonSize(TButtonSize size)
{
    if (size == m_opt.size)
        return;
    m_opt.size = size;
    contentChanged();
}

void TButton::contentChanged()
{
    fitIfNoLayout();
    update();
}

// The label grows and shrinks with the confirmation; a layout follows the
// size hint by itself, a freely placed button is resized here.
void TButton::fitIfNoLayout()
{
    updateGeometry();
    const QWidget *parent = parentWidget();
    // A button that is an item of its parent's layout is sized by that layout, and a top-level
    // window keeps its own size. Only a freely placed child is resized here.
    const bool managed = parent && parent->layout() && parent->layout()->indexOf(this) >= 0;
    if (!managed && !isWindow() && size() != sizeHint())
        resize(sizeHint());
}

QString TButton::confirmationText(const QString &title, const std::optional<QString> &successTitle)
{
    if (successTitle)
        return *successTitle;
    const QString lower = title.toLower();
    if (lower.contains(QStringLiteral("копир")))
        return QStringLiteral("Скопировано!");
    if (lower.contains(QStringLiteral("встав")))
        return QStringLiteral("Вставлено!");
    return QStringLiteral("Готово!");
}

QString TButton::shownTitle() const
{
    return m_didSucceed ? confirmationText(m_opt.title, m_opt.successTitle) : m_opt.title;
}

void TButton::tapped()
{
    if (action)
        action();
    if (!m_opt.showSuccessFeedback)
        return;
    setDidSucceed(true, S::enterMs);
    // Every tap schedules its own reset; none is cancelled.
    TClock::after(this, S::confirmMs, [this] { setDidSucceed(false, S::leaveMs); });
}

void TButton::setDidSucceed(bool on, int durationMs)
{
    // The animation is started even when the state is unchanged, so a second tap drives the
    // progress toward 1 again. The signal and the refit only happen on a real change.
    m_success->animateTo(on ? 1 : 0, durationMs, TMotion::easeOut());
    if (on == m_didSucceed)
        return;
    m_didSucceed = on;
    fitIfNoLayout();
    update();
    Q_EMIT didSucceedChanged(on);
}

void TButton::syncGlow()
{
    QColor glow = TTheme::accentColor();
    // Plain and ghost buttons keep the shadow effect but with zero alpha, so the glow is invisible
    // rather than removed.
    glow.setAlphaF(m_opt.primary && !m_opt.ghost ? float(S::glowAlpha) : 0.f);
    TShadow::applyToWidget(this, glow, S::glowRadius, QPointF(0, S::glowOffsetY));
}

qreal TButton::contentWidth(bool confirming) const
{
    const QString text = confirming ? confirmationText(m_opt.title, m_opt.successTitle) : m_opt.title;
    // The confirming label always carries the check icon, even when the normal label has none.
    const bool hasIcon = confirming || m_opt.icon.has_value();
    qreal w = QFontMetricsF(titleFont(m_opt.size)).horizontalAdvance(text);
    if (hasIcon)
        w += TIconPainter::frameSide(S::iconSize) + S::gap;
    return w;
}

QSize TButton::sizeHint() const
{
    const S::Metrics &m = metrics(m_opt.size);
    const qreal p = m_success->value();
    // Linear blend by progress: with a normal content width of 60, a confirming width of 100 and p
    // = 0.5, content is 80, and the hint is ceil(80 + 2 * padX).
    const qreal content = contentWidth(false) * (1 - p) + contentWidth(true) * p;
    return QSize(int(std::ceil(content + 2 * m.padX)), int(m.height));
}

void TButton::paintEvent(QPaintEvent *)
{
    const TTheme t(m_opt.dark);
    const S::Metrics &m = metrics(m_opt.size);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The capsule uses the metric height, not height(), so a taller widget draws it along the top.
    const QRectF box(0, 0, width(), m.height);

    if (!m_opt.ghost) {
        p.setPen(Qt::NoPen);
        if (m_opt.primary) {
            p.setBrush(t.accent());
            p.drawRoundedRect(box, m.radius, m.radius);
        } else {
            p.setBrush(t.cardBg());
            p.drawRoundedRect(box, m.radius, m.radius);
            // The stroke is inset by half its width so the whole border lies inside the filled
            // shape.
            const qreal inset = TStyle::borderWidth / 2;
            p.setPen(QPen(t.hairlineStrong(), TStyle::borderWidth));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(box.adjusted(inset, inset, -inset, -inset), m.radius - inset, m.radius - inset);
        }
    }

    const QFont font = titleFont(m_opt.size);
    p.setFont(font);
    const QFontMetricsF fm(font);
    const qreal progress = m_success->value();
    // The normal and the confirming label cross-fade while the width follows.
    for (const bool confirming : { false, true }) {
        // During the transition both labels are drawn, each at its own opacity; a fully
        // transparent one is skipped.
        const qreal opacity = confirming ? progress : 1 - progress;
        if (opacity <= 0)
            continue;
        const QColor fg = confirming ? t.green() : (m_opt.primary ? TTheme::onAccent() : t.text());
        const std::optional<TIcon> icon = confirming ? std::optional<TIcon>(TIcon::check) : m_opt.icon;
        const QString text = confirming ? confirmationText(m_opt.title, m_opt.successTitle) : m_opt.title;
        // Each label is centred by its own content width, so both stay centred while the widget
        // width changes.
        qreal x = (width() - contentWidth(confirming)) / 2;
        p.setOpacity(opacity);
        if (icon) {
            const qreal side = TIconPainter::frameSide(S::iconSize);
            TIconPainter::paint(p, *icon, S::iconSize, QPointF(x + side / 2, m.height / 2), fg);
            x += side + S::gap;
        }
        p.setPen(fg);
        // Centres the font's line box vertically and places the baseline at its ascent.
        const qreal baseline = (m.height - fm.height()) / 2 + fm.ascent();
        p.drawText(QPointF(x, baseline), text);
    }
}
