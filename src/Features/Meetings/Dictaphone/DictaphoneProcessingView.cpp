/*
 * Shows the body of the processing sheet for the current phase kind and rebuilds it only when that
 * kind changes. setPhase either rebuilds, clearing the body and adding a progress or result block
 * plus a closing block with one button, or, for the same kind, updates the bar, percent and
 * server-status texts in place. Every widget added to the body is recorded in m_bodyWidgets, which
 * clearBody deletes and texts reads. The m_bar, m_percent, m_status, m_spinner and m_button
 * pointers are non-null only while their kind's body is built.
 */
#include "Features/Meetings/Dictaphone/DictaphoneProcessingView.h"

#include "DesignSystem/Controls/TButton.h"
#include "DesignSystem/Controls/TSpinner.h"
#include "DesignSystem/Theme/TFont.h"
#include "Features/Meetings/Dictaphone/DictaphoneResultGlyph.h"
#include "Features/Meetings/Dictaphone/DictaphoneSheetStyle.h"
#include "Features/Meetings/Dictaphone/DictaphoneSheetTexts.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace S = DictaphoneSheetStyle::Processing;
using K = DictaphoneCoordinator::Phase::Kind;

// The determinate upload bar: a rounded track filled from the left.
class DictaphoneProcessingView::Bar : public QWidget
{
public:
    explicit Bar(DictaphoneProcessingView *view)
        : QWidget(view)
        , m_view(view)
    {
        setFixedHeight(S::barHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    void setValue(double v)
    {
        // Clamped so out-of-range progress draws an empty or a full track.
        m_value = std::clamp(v, 0.0, 1.0);
        update();
    }
    double value() const { return m_value; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const TTheme t(m_view->dark());
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r(rect());
        const qreal radius = r.height() / 2;
        p.setPen(Qt::NoPen);
        p.setBrush(t.hairlineStrong());
        p.drawRoundedRect(r, radius, radius);
        // At zero only the track is drawn.
        if (m_value > 0) {
            QRectF fill = r;
            // The radius is half the height, so the track is a pill; the fill is at least as wide
            // as it is high, so small progress shows a round dot: height 6, width 200, value 0.01
            // gives 2, widened to 6.
            fill.setWidth(std::max(r.height(), r.width() * m_value));
            p.setBrush(t.accent());
            p.drawRoundedRect(fill, radius, radius);
        }
    }

private:
    DictaphoneProcessingView *m_view;
    double m_value = 0;
};

DictaphoneProcessingView::DictaphoneProcessingView(Actions actions, QWidget *parent)
    : DictaphoneSheet(S::width, parent)
    , m_actions(std::move(actions))
{
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(S::padding, S::padding, S::padding, S::padding);
    col->setSpacing(S::spacing);
    col->addWidget(label(QStringLiteral("Обработка записи"), TFont::display(S::titleSize, QFont::DemiBold), Tone::text),
        0, Qt::AlignHCenter);
    // m_body holds only the per-phase layouts; the title above it stays across rebuilds.
    m_body = new QVBoxLayout;
    m_body->setSpacing(S::spacing);
    col->addLayout(m_body);
}

void DictaphoneProcessingView::setPhase(const DictaphoneCoordinator::Phase &phase)
{
    // m_built is false on the first call, which forces a rebuild so even the first phase gets its
    // button.
    const bool sameKind = m_built && phase.kind == m_phase.kind;
    // Stored before rebuild, which reads m_phase.
    m_phase = phase;
    if (!sameKind) {
        rebuild();
        return;
    }
    // Same kind: only the values change, in place.
    if (m_bar)
        m_bar->setValue(phase.progress);
    if (m_percent)
        m_percent->setText(QStringLiteral("Загрузка %1%").arg(DictaphoneSheetTexts::uploadPercent(phase.progress)));
    if (m_status)
        m_status->setText(DictaphoneSheetTexts::serverStatusText(phase.serverStatus));
}

void DictaphoneProcessingView::clearBody()
{
    // Widgets go first; then each body item, a nested layout, has its remaining items taken and
    // deleted before the item holding the layout is deleted.
    for (QWidget *w : std::as_const(m_bodyWidgets))
        delete w;
    m_bodyWidgets.clear();
    while (QLayoutItem *item = m_body->takeAt(0)) {
        if (QLayout *l = item->layout()) {
            while (QLayoutItem *inner = l->takeAt(0))
                delete inner;
        }
        delete item;
    }
    // Reset so the in-place updates in setPhase skip widgets that no longer exist.
    m_percent = nullptr;
    m_status = nullptr;
    m_bar = nullptr;
    m_spinner = nullptr;
    m_button = nullptr;
}

void DictaphoneProcessingView::rebuild()
{
    clearBody();
    m_built = true;
    const TTheme t = theme();
    auto *block = new QVBoxLayout;
    // Routing widgets through add records them for clearBody and texts; an empty alignment lets
    // the widget fill the row, as the bar and the muted notes do.
    const auto add = [&](QWidget *w, Qt::Alignment align = Qt::AlignHCenter) {
        m_bodyWidgets.append(w);
        block->addWidget(w, 0, align);
    };
    const auto addGlyph
        = [&](DictaphoneResultGlyph::Kind kind, qreal size) { add(new DictaphoneResultGlyph(kind, size, this)); };

    switch (m_phase.kind) {
    case K::uploading:
        block->setSpacing(S::blockSpacing);
        m_bar = new Bar(this);
        m_bar->setValue(m_phase.progress);
        add(m_bar, {});
        m_percent = label(QStringLiteral("Загрузка %1%").arg(DictaphoneSheetTexts::uploadPercent(m_phase.progress)),
            TFont::display(S::statusSize, QFont::Medium), Tone::text);
        add(m_percent);
        break;
    case K::processing:
        block->setSpacing(S::blockSpacing);
        m_spinner = new TSpinner(S::spinner, t.textMuted(), this);
        add(m_spinner);
        m_status = label(DictaphoneSheetTexts::serverStatusText(m_phase.serverStatus),
            TFont::display(S::statusSize, QFont::Medium), Tone::text);
        add(m_status);
        add(label(QStringLiteral("Можно закрыть окно — запись допишется в фоне."),
                TFont::display(S::noteSize, QFont::Normal), Tone::textMuted, true),
            {});
        break;
    case K::done:
        block->setSpacing(S::resultSpacing);
        addGlyph(DictaphoneResultGlyph::Kind::done, S::doneGlyph);
        add(label(QStringLiteral("Готово"), TFont::display(S::doneSize, QFont::DemiBold), Tone::text));
        break;
    case K::failed:
        block->setSpacing(S::resultSpacing);
        addGlyph(DictaphoneResultGlyph::Kind::warning, S::otherGlyph);
        add(label(QStringLiteral("Не удалось обработать запись"), TFont::display(S::resultSize, QFont::DemiBold),
            Tone::text));
        break;
    case K::uploadPending:
        block->setSpacing(S::resultSpacing);
        addGlyph(DictaphoneResultGlyph::Kind::hourglass, S::otherGlyph);
        add(label(QStringLiteral("Загрузим, как появится интернет"), TFont::display(S::resultSize, QFont::DemiBold),
            Tone::text));
        add(label(QStringLiteral("Запись сохранена. Отправим на обработку автоматически."),
                TFont::display(S::noteSize, QFont::Normal), Tone::textMuted, true),
            {});
        break;
    // Any other kind gets an empty block and only the "Свернуть" button.
    default:
        break;
    }
    m_body->addLayout(block);

    auto *closing = new QVBoxLayout;
    closing->setSpacing(S::spacing);
    // Only a failure adds the coordinator's message, in red, above the button.
    if (m_phase.kind == K::failed) {
        QLabel *message = label(m_phase.message, TFont::display(S::messageSize, QFont::Normal), Tone::red, true);
        m_bodyWidgets.append(message);
        closing->addWidget(message);
    }
    TButton::Options o;
    o.size = TButton::TButtonSize::md;
    o.dark = dark();
    // The three result kinds end the flow: their button is primary and calls onDismiss before
    // onClose, while during upload or processing "Свернуть" calls only onClose.
    const bool ends = m_phase.kind == K::failed || m_phase.kind == K::done || m_phase.kind == K::uploadPending;
    o.primary = ends;
    o.title = m_phase.kind == K::failed    ? QStringLiteral("Закрыть")
        : m_phase.kind == K::done          ? QStringLiteral("Открыть результат")
        : m_phase.kind == K::uploadPending ? QStringLiteral("Понятно")
                                           : QStringLiteral("Свернуть");
    // ends is captured by value; the button is rebuilt with every change of kind, so it never goes
    // stale.
    o.action = [this, ends] {
        if (ends && m_actions.onDismiss)
            m_actions.onDismiss();
        if (m_actions.onClose)
            m_actions.onClose();
    };
    m_button = new TButton(o, this);
    m_bodyWidgets.append(m_button);
    closing->addWidget(m_button, 0, Qt::AlignHCenter);
    m_body->addLayout(closing);
    // The size is recomputed because the body's height differs from kind to kind.
    updateGeometry();
    adjustSize();
}

QStringList DictaphoneProcessingView::texts() const
{
    QStringList out;
    // m_bodyWidgets is in the order of adding, top to bottom; only labels and glyphs contribute a
    // text.
    for (QWidget *w : m_bodyWidgets) {
        if (auto *l = qobject_cast<QLabel *>(w))
            out << l->text();
        else if (auto *g = qobject_cast<DictaphoneResultGlyph *>(w))
            out << g->text();
    }
    return out;
}

QString DictaphoneProcessingView::progressKind() const
{
    // The bar exists only while uploading and the spinner only while processing.
    if (m_bar)
        return QStringLiteral("determinate");
    if (m_spinner)
        return QStringLiteral("busy");
    return {};
}

double DictaphoneProcessingView::barValue() const { return m_bar ? m_bar->value() : 0; }

void DictaphoneProcessingView::restyle()
{
    if (m_button)
        m_button->setDark(dark());
    if (m_spinner)
        m_spinner->setColor(theme().textMuted());
    // Repainted so widgets such as the bar, which read dark() while painting, take the new theme.
    for (QWidget *w : std::as_const(m_bodyWidgets))
        w->update();
}
