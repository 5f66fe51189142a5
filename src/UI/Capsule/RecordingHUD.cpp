/*
 * Draws the recording capsule: a blurred accent glow behind a dark rounded pill holding a row of
 * items. Both setState and changes to the shaping settings go through refresh(). It rebuilds the
 * child widgets only when the state kind, size class, style or minimal flag differs from the last
 * build, recolours the level drawings and spinner, then relays out. relayout() picks the text,
 * measures the items into a centred pill and moves each child to its slot. The glow image and pill
 * shadow are cached under keys and regenerated only when their inputs change; text and separator
 * are painted here rather than as children.
 */
#include "UI/Capsule/RecordingHUD.h"

#include "DesignSystem/Icons/TIconView.h"
#include "DesignSystem/Theme/AccentTheme.h"
#include "DesignSystem/Theme/ColorHex.h"
#include "DesignSystem/Theme/TFont.h"
#include "DesignSystem/Theme/TShadow.h"
#include "Storage/Settings/AppSettings.h"
#include "UI/Capsule/BloomSpinner.h"
#include "UI/Capsule/LiveBars.h"
#include "UI/Capsule/LiveDot.h"
#include "UI/Capsule/WaveCurve.h"
#include "UI/Capsule/WaveDots.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <type_traits>

namespace {
using Kind = RecordingHUDState::Kind;

QColor withAlpha(QColor c, qreal alpha)
{
    c.setAlphaF(float(alpha));
    return c;
}

// One box-blur pass over every channel of a premultiplied image.
void boxBlur(QImage &img, int radius, bool horizontal)
{
    // Each line is copied before writing, so writes already made to the line never feed back into
    // later sums. The running sum always divides by the full window, so pixels beyond the image
    // count as zero and edges fade.
    const int w = img.width(), h = img.height();
    const int lines = horizontal ? h : w, len = horizontal ? w : h;
    const int window = 2 * radius + 1;
    std::vector<QRgb> line(static_cast<size_t>(len));
    for (int l = 0; l < lines; ++l) {
        auto at = [&](int i) -> QRgb & {
            return horizontal ? reinterpret_cast<QRgb *>(img.scanLine(l))[i]
                              : reinterpret_cast<QRgb *>(img.scanLine(i))[l];
        };
        for (int i = 0; i < len; ++i)
            line[size_t(i)] = at(i);
        int sum[4] = { 0, 0, 0, 0 };
        auto add = [&](int i, int sign) {
            if (i < 0 || i >= len)
                return;
            const QRgb c = line[size_t(i)];
            sum[0] += sign * qAlpha(c);
            sum[1] += sign * qRed(c);
            sum[2] += sign * qGreen(c);
            sum[3] += sign * qBlue(c);
        };
        // Primes the window for position 0 from samples -radius to radius, skipping those outside
        // the line.
        for (int i = -radius; i <= radius; ++i)
            add(i, 1);
        for (int i = 0; i < len; ++i) {
            // sum holds alpha, red, green, blue in that order, while qRgba takes red, green, blue,
            // alpha.
            at(i) = qRgba(sum[1] / window, sum[2] / window, sum[3] / window, sum[0] / window);
            // Slides the window: adds the pixel entering on the right and drops the one leaving on
            // the left.
            add(i + radius + 1, 1);
            add(i - radius, -1);
        }
    }
}

// Three box passes approximate a Gaussian whose deviation is sigma.
void gaussianBlur(QImage &img, qreal sigma)
{
    // The box radius comes from sigma. Sigma 38 gives (sqrt(5777) − 1) / 2 ≈ 37.5, which rounds to
    // 38, and sigma 22 gives 22. Any sigma below about 0.87 rounds to 0, which skips the blur.
    const int box = int(std::lround((std::sqrt(4.0 * sigma * sigma + 1.0) - 1.0) / 2.0));
    if (box < 1)
        return;
    for (int pass = 0; pass < 3; ++pass) {
        boxBlur(img, box, true);
        boxBlur(img, box, false);
    }
}
} // namespace

RecordingHUD::RecordingHUD(AudioRecorder *recorder, AppSettings *settings, QWidget *parent)
    : QWidget(parent)
    , m_recorder(recorder)
    , m_settings(settings ? *settings : AppSettings::shared())
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(int(HUDStyle::panelWidth), int(HUDStyle::createdHeight));
    connect(&m_settings, &AppSettings::changed, this, [this](const QString &key) {
        static const QStringList shaping { QStringLiteral("hudSize"), QStringLiteral("hudStyle"),
            QStringLiteral("hudMinimal"), QStringLiteral("themeColor") };
        // Keys outside this list do not change the capsule's shape or colour and are ignored.
        if (shaping.contains(key))
            refresh();
    });
    // Runs once at construction so the size class, accent and first layout exist before any state
    // is pushed.
    refresh();
}

void RecordingHUD::setState(const RecordingHUDState &state)
{
    m_state = state;
    refresh();
}

QString RecordingHUD::formatTimer(double elapsed)
{
    // Zero or negative time shows 00:00 and fractions are dropped. For example, 125.9 gives 02:05
    // and 3725 gives 62:05.
    const qint64 s = elapsed > 0 ? qint64(elapsed) : 0;
    return QString::asprintf("%02lld:%02lld", s / 60, s % 60);
}

// Reads the settings and the accent afresh, as every state tick does.
void RecordingHUD::refresh()
{
    m_size = &HUDStyle::sizeClass(m_settings.hudSize());
    m_style = HUDStyle::style(m_settings.hudStyle());
    m_minimal = m_settings.hudMinimal();
    m_accent = colorFromHex(AccentTheme::current().hex());
    // The accent and the timer are outside this key, so accent changes and timer ticks reuse the
    // existing children.
    if (!m_built || m_builtKind != m_state.kind || m_builtSize != m_size || m_builtStyle != m_style
        || m_builtMinimal != m_minimal)
        rebuild();
    // Children are recoloured on every refresh because an accent change alone does not rebuild
    // them.
    for (const Item &item : m_items) {
        if (auto *bars = qobject_cast<LiveBars *>(item.widget))
            bars->setColor(m_accent);
        else if (auto *wave = qobject_cast<WaveCurve *>(item.widget))
            wave->setColor(m_accent);
        else if (auto *dots = qobject_cast<WaveDots *>(item.widget))
            dots->setColor(m_accent);
        else if (auto *spinner = qobject_cast<BloomSpinner *>(item.widget))
            spinner->setAccent(m_accent);
    }
    relayout();
    update();
}

void RecordingHUD::rebuild()
{
    // Deleting each child also drops its connections, including the WaveDots frameWidthChanged one
    // made below.
    for (const Item &item : m_items)
        delete item.widget;
    m_items.clear();
    // Records the build key that refresh() compares against next time.
    m_built = true;
    m_builtKind = m_state.kind;
    m_builtSize = m_size;
    m_builtStyle = m_style;
    m_builtMinimal = m_minimal;

    const HUDStyle::SizeClass &sc = *m_size;
    auto add = [this](auto *w) {
        Item item;
        item.widget = w;
        // TIconView is measured by its size hint, the others by frameSize(); the branch is picked
        // at compile time for each widget type.
        if constexpr (std::is_same_v<decltype(w), TIconView *>)
            item.frame = w->sizeHint();
        else
            item.frame = w->frameSize();
        m_items.push_back(item);
        w->show();
        return w;
    };
    auto addLevels = [&] {
        // The minimal layout narrows the levels, for example medium 110 × 0.62 = 68.2 points.
        const qreal width = sc.levelWidth * (m_minimal ? HUDStyle::minimalScale : 1.0);
        switch (m_style) {
        case HUDStyle::Style::Wave:
            add(new WaveCurve(m_recorder, width, sc.levelHeight, m_accent, this));
            break;
        case HUDStyle::Style::Dots: {
            auto *dots = add(new WaveDots(m_recorder, sc.levelHeight, m_accent, this));
            // Dots set their own width, so each width change lays the row out again and the pill
            // follows.
            connect(dots, &WaveDots::frameWidthChanged, this, [this] {
                relayout();
                update();
            });
            break;
        }
        case HUDStyle::Style::Bars:
            add(new LiveBars(
                m_recorder, width, sc.levelHeight, m_accent, HUDStyle::Bars::barWidth, HUDStyle::Bars::spacing, this));
            break;
        }
    };
    auto addText = [this](qreal minWidth) {
        Item item;
        item.text = true;
        item.minWidth = minWidth;
        m_items.push_back(item);
    };

    switch (m_state.kind) {
    case Kind::Idle:
        break;
    case Kind::Recording:
        // The minimal recording row is the levels alone; the full one is dot, levels, separator
        // and timer.
        if (m_minimal) {
            addLevels();
        } else {
            add(new LiveDot(sc.dot, this));
            addLevels();
            Item sep;
            sep.separator = true;
            sep.frame = QSizeF(HUDStyle::separatorWidth, sc.separatorHeight);
            m_items.push_back(sep);
            // The timer slot is never narrower than the size class's timerMinWidth.
            addText(sc.timerMinWidth);
        }
        break;
    case Kind::Transcribing:
    case Kind::Cleaning:
        add(new BloomSpinner(sc.spinner, m_accent, this));
        // Without a text item, the minimal layout shows the spinner alone.
        if (!m_minimal)
            addText(0);
        break;
    case Kind::Error:
        add(new TIconView(TIcon::xMark, sc.errorIcon, Qt::white, this));
        if (!m_minimal)
            addText(0);
        break;
    }
}

QSizeF RecordingHUD::itemFrame(const Item &item) const
{
    if (item.text) {
        // Text width is rounded up and kept at least minWidth; its height is one line of the font.
        const qreal w = QFontMetricsF(m_font).horizontalAdvance(m_text);
        return { std::max(std::ceil(w), item.minWidth), QFontMetricsF(m_font).height() };
    }
    // The dots' width can change after the build, so it is read live instead of from the stored
    // frame.
    if (auto *dots = qobject_cast<WaveDots *>(item.widget))
        return dots->frameSize();
    return item.frame;
}

void RecordingHUD::relayout()
{
    const HUDStyle::SizeClass &sc = *m_size;
    const qreal spacing = m_minimal ? HUDStyle::minimalSpacing : HUDStyle::fullSpacing;
    // The side padding is a third of the pill height, for example 34 / 3 ≈ 11.3 in medium.
    const qreal pad = sc.pill / 3;

    // The one text of the layout, if any.
    switch (m_state.kind) {
    case Kind::Recording:
        m_text = m_minimal ? QString() : formatTimer(m_state.elapsed);
        m_font = TFont::mono(sc.timerFont, QFont::DemiBold);
        break;
    case Kind::Transcribing:
        m_text = m_minimal ? QString() : QStringLiteral("Транскрибируем…");
        m_font = TFont::display(sc.statusFont, QFont::Medium);
        break;
    case Kind::Cleaning:
        m_text = m_minimal ? QString() : QStringLiteral("Подготавливаем…");
        m_font = TFont::display(sc.statusFont, QFont::Medium);
        break;
    case Kind::Error: {
        m_font = TFont::display(sc.statusFont, QFont::Medium);
        m_text.clear();
        // The room calculation uses the icon, which must be the first item.
        if (!m_minimal && !m_items.empty()) {
            // One line, cut at the end where the pill would pass the capsule's width.
            // (less a point for the rounding up of the text's width)
            const qreal room = HUDStyle::panelWidth - 2 * pad - m_items.front().frame.width() - spacing - 1;
            m_text = QFontMetricsF(m_font).elidedText(m_state.message, Qt::ElideRight, room);
        }
        break;
    }
    case Kind::Idle:
        m_text.clear();
        break;
    }

    qreal content = 0;
    for (const Item &item : m_items)
        content += itemFrame(item).width();
    // n items have n − 1 gaps between them.
    if (m_items.size() > 1)
        content += spacing * qreal(m_items.size() - 1);
    // The pill is centred in the widget. With medium padding, 200 points of content give a pill
    // (480 − 200 − 22.7) / 2 ≈ 128.7 from the left and 222.7 wide. No items give an empty rect,
    // which paintPill skips.
    const QRectF pill = m_items.empty()
        ? QRectF()
        : QRectF((width() - content - 2 * pad) / 2, (height() - sc.pill) / 2, content + 2 * pad, sc.pill);

    qreal x = pill.left() + pad;
    const qreal midY = height() / 2.0;
    m_textRect = QRectF();
    m_separatorRect = QRectF();
    for (const Item &item : m_items) {
        const QSizeF f = itemFrame(item);
        const QRectF slot(x, midY - f.height() / 2, f.width(), f.height());
        if (item.widget) {
            // Centred on its slot; the widget may be larger than its frame.
            const QSize ws = item.widget->size();
            // Positions are rounded because child widgets sit on whole pixels.
            item.widget->move(int(std::lround(slot.center().x() - ws.width() / 2.0)),
                int(std::lround(slot.center().y() - ws.height() / 2.0)));
        } else if (item.separator) {
            m_separatorRect = slot;
        } else if (item.text) {
            m_textRect = slot;
        }
        x += f.width() + spacing;
    }
    // The signal fires only when the pill actually moves or resizes.
    if (pill != m_pill) {
        m_pill = pill;
        Q_EMIT pillChanged(m_pill);
    }
}

void RecordingHUD::resizeEvent(QResizeEvent *event)
{
    // The pill is centred in the widget, so a new size moves it and every child.
    relayout();
    QWidget::resizeEvent(event);
}

void RecordingHUD::paintEvent(QPaintEvent *)
{
    // Idle paints neither glow nor pill.
    if (m_state.kind == Kind::Idle)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintGlow(p);
    paintPill(p);
}

void RecordingHUD::paintGlow(QPainter &p)
{
    using namespace HUDStyle::Glow;
    const bool recording = m_state.kind == Kind::Recording;
    // The glow image depends only on the accent, the recording flag and the minimal flag, so those
    // form the cache key.
    const QString key = QStringLiteral("%1/%2/%3").arg(m_accent.name()).arg(recording).arg(m_minimal);
    if (key != m_glowKey) {
        // A circle as large as the glow frame's shorter side, its gradient
        // reaching further than its edge, then blurred.
        const qreal diameter = m_minimal ? std::min(minimalWidth, minimalHeight) : std::min(fullWidth, fullHeight);
        const qreal blur = m_minimal ? minimalBlur : fullBlur;
        // A margin of three blur deviations keeps the fade inside the image. In the full layout
        // this gives a diameter of 180, a margin of 114 and a side of 408.
        const int margin = int(std::ceil(3 * blur));
        const int side = int(std::ceil(diameter)) + 2 * margin;
        QImage img(side, side, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        {
            QPainter g(&img);
            g.setRenderHint(QPainter::Antialiasing);
            const QPointF c(side / 2.0, side / 2.0);
            // The gradient radius stays at 180 while the circle's radius is 90 or 45, so the full
            // circle is cut at the gradient's 0.5 stop.
            QRadialGradient gradient(c, gradientRadius);
            if (recording) {
                gradient.setColorAt(0, withAlpha(m_accent, recordingInner));
                gradient.setColorAt(0.5, withAlpha(m_accent, recordingMiddle));
                gradient.setColorAt(1, withAlpha(m_accent, 0));
            } else {
                gradient.setColorAt(0, withAlpha(m_accent, otherInner));
                gradient.setColorAt(1, withAlpha(m_accent, 0));
            }
            g.setPen(Qt::NoPen);
            g.setBrush(gradient);
            g.drawEllipse(c, diameter / 2, diameter / 2);
        }
        gaussianBlur(img, blur);
        m_glow = img;
        m_glowKey = key;
    }
    p.save();
    p.setOpacity(opacity);
    // The glow is centred on the widget, not on the pill.
    p.drawImage(QPointF((width() - m_glow.width()) / 2.0, (height() - m_glow.height()) / 2.0), m_glow);
    p.restore();
}

void RecordingHUD::paintPill(QPainter &p)
{
    using namespace HUDStyle::Pill;
    if (m_pill.isEmpty())
        return;
    const qreal r = m_pill.height() / 2;
    // The shadow is blurred once per pill height, for a pill just long enough
    // that its middle column is what every longer pill has along its length;
    // a longer pill stretches that column. Pills change width with the text
    // and the dots, so this keeps the blur out of most frames.
    const int margin = int(std::ceil(3 * shadowRadius + shadowOffsetY)) + 2;
    // For example, pill height 34 gives ceil(34 + 96) + 1 = 131, and any pill at least that wide
    // uses the sliced shadow.
    const qreal baseWidth = std::ceil(m_pill.height() + 6 * shadowRadius) + 1;
    const bool sliced = m_pill.width() >= baseWidth;
    const QSizeF key(sliced ? baseWidth : m_pill.width(), m_pill.height());
    if (m_shadowKey != key) {
        QImage img(int(std::ceil(key.width())) + 2 * margin, int(std::ceil(key.height())) + 2 * margin,
            QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        {
            QPainter s(&img);
            QPainterPath shape;
            shape.addRoundedRect(QRectF(margin, margin, key.width(), key.height()), r, r);
            TShadow::paint(s, shape, withAlpha(Qt::black, shadowAlpha), shadowRadius, QPointF(0, shadowOffsetY));
        }
        m_shadow = img;
        m_shadowKey = key;
    }
    const QPointF origin = m_pill.topLeft() - QPointF(margin, margin);
    if (!sliced) {
        p.drawImage(origin, m_shadow);
    } else {
        // The left half and right half are drawn as they are, and one middle column is stretched
        // over the rest. For example, a 300-wide pill of height 34 uses a 251-wide image with a
        // half of 125, a total of 420, and a 170-point stretch.
        const int half = m_shadow.width() / 2;
        const int h = m_shadow.height();
        const qreal total = m_pill.width() + 2 * margin;
        p.drawImage(origin, m_shadow, QRectF(0, 0, half, h));
        p.drawImage(QRectF(origin.x() + half, origin.y(), total - 2 * half, h), m_shadow, QRectF(half, 0, 1, h));
        p.drawImage(
            QPointF(origin.x() + total - half, origin.y()), m_shadow, QRectF(m_shadow.width() - half, 0, half, h));
    }

    QPainterPath shape;
    shape.addRoundedRect(m_pill, r, r);
    // The fill alpha is 0.86 × 255, rounded to 219.
    p.fillPath(shape, QColor(red, green, blue, int(std::lround(alpha * 255))));
    // The rim lies inside the edge.
    const qreal inset = borderWidth / 2;
    p.setPen(QPen(withAlpha(Qt::white, borderAlpha), borderWidth));
    p.setBrush(Qt::NoBrush);
    // The radius shrinks by the inset so the rim stays parallel to the pill's edge.
    p.drawRoundedRect(m_pill.adjusted(inset, inset, -inset, -inset), r - inset, r - inset);

    if (!m_separatorRect.isEmpty())
        p.fillRect(m_separatorRect, withAlpha(Qt::white, HUDStyle::separatorAlpha));
    // An empty text, as in minimal layouts and idle, draws nothing.
    if (!m_text.isEmpty()) {
        p.setFont(m_font);
        p.setPen(Qt::white);
        p.drawText(m_textRect, Qt::AlignCenter | Qt::TextSingleLine, m_text);
    }
}
