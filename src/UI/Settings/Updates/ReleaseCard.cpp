/*
 * Renders one release as a card: a header with version, build number, an optional current chip and
 * the local publish date, then one dotted row per changelog bullet, then, for releases other than
 * the running one, a size label and a flat link button. Every text goes through plainLabel, so
 * feed text is shown as plain text and never as rich text. The running release is found by exact
 * string match of its version against the current version.
 */
#include "UI/Settings/Updates/ReleaseCard.h"

#include "DesignSystem/Controls/TCard.h"
#include "DesignSystem/Theme/TFont.h"
#include "DesignSystem/Theme/TTheme.h"
#include "Platform/System/BrowserOpener.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimeZone>
#include <QVBoxLayout>

namespace {

// Plain text format keeps markup in feed strings from being rendered; the colour goes through the
// palette's WindowText role.
QLabel *plainLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
    return label;
}

// The "текущая" capsule.
class CurrentChip : public QWidget
{
public:
    CurrentChip(bool dark, QWidget *parent)
        : QWidget(parent)
        , m_dark(dark)
        , m_font(TFont::kerned(TFont::display(10.5, QFont::Bold), 0.5))
    {
        const QFontMetrics fm(m_font);
        // The width is the text's advance plus 14, 7 pixels each side, and the height is the font
        // height plus 4.
        setFixedSize(fm.horizontalAdvance(text()) + 14, fm.height() + 4);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const TTheme t(m_dark);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(t.accent());
        // A corner radius of half the height turns the rectangle into a full capsule.
        p.drawRoundedRect(rect(), height() / 2.0, height() / 2.0);
        p.setFont(m_font);
        p.setPen(TTheme::onAccent());
        p.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    static QString text() { return QStringLiteral("текущая"); }
    bool m_dark;
    QFont m_font;
};

class Dot : public QWidget
{
public:
    Dot(const QColor &color, QWidget *parent)
        : QWidget(parent)
        , m_color(color)
    {
        // The 7 pixels above the circle push the dot down so it sits beside the first text line
        // when the row aligns it to the top.
        setFixedSize(4, 11); // 3.5 circle, 7 above it
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_color);
        // The circle is 3.5 across, so it fits the 4-pixel width with room for antialiasing.
        p.drawEllipse(QRectF(0, 7, 3.5, 3.5));
    }

private:
    QColor m_color;
};

} // namespace

ReleaseCard::ReleaseCard(const ReleaseFeedItem &item, const QString &currentVersion, bool dark, QWidget *parent)
    : QWidget(parent)
    , m_item(item)
{
    const TTheme t(dark);
    auto *body = new QWidget;
    // Expanding lets the card span the list and take the height its wrapped lines need.
    body->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(plainLabel(QStringLiteral("v") + item.version, TFont::mono(13, QFont::DemiBold), t.text(), body));
    header->addWidget(
        plainLabel(QStringLiteral("build ") + QString::number(item.buildNumber), TFont::mono(10), t.textDim(), body));
    // An exact string match; for a version such as "1.2.0" against "1.2", running stays false and
    // the card shows a download row.
    const bool running = item.version == currentVersion;
    if (running)
        header->addWidget(new CurrentChip(dark, body));
    header->addStretch(1);
    // formattedDate yields nothing for a date it cannot format, and then no date label is added.
    if (const auto date = ReleaseFeed::formattedDate(item.publishedAt, QTimeZone::systemTimeZone()))
        header->addWidget(plainLabel(*date, TFont::mono(11), t.textDim(), body));
    column->addLayout(header);

    auto *notes = new QVBoxLayout;
    notes->setSpacing(6);
    QColor noteColour = t.text();
    // The bullet text uses the theme text colour at 88 percent opacity, slightly softer than the
    // version.
    noteColour.setAlphaF(0.88f);
    for (const QString &line : ReleaseFeed::bulletLines(item.changelogMd)) {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        // Top alignment keeps the dot at the first line when the text beside it wraps to several
        // lines.
        row->addWidget(new Dot(t.textDim(), body), 0, Qt::AlignTop);
        QLabel *text = plainLabel(line, TFont::display(12.5, QFont::Normal), noteColour, body);
        text->setWordWrap(true);
        row->addWidget(text, 1);
        notes->addLayout(row);
    }
    column->addLayout(notes);

    // The running release gets no size label and no link, so downloadLink() stays null for it.
    if (!running) {
        auto *download = new QHBoxLayout;
        download->setSpacing(10);
        download->addWidget(plainLabel(ReleaseFeed::sizeText(item.dmgSizeBytes), TFont::mono(10), t.textDim(), body));
        m_link = new QPushButton(QStringLiteral("Скачать напрямую"), body);
        m_link->setFlat(true);
        m_link->setCursor(Qt::PointingHandCursor);
        m_link->setFont(TFont::display(11.5, QFont::Normal));
        m_link->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; color: %1; text-align: left; }")
                                  .arg(t.accent().name()));
        // Only an https address is handed to the browser.
        connect(m_link, &QPushButton::clicked, this, [this] {
            // The check reads the copy stored in m_item at click time, so the item passed to the
            // constructor need not outlive the card.
            if (ReleaseFeed::isSafeDownload(m_item.dmgUrl))
                BrowserOpener::shared().open(QUrl(m_item.dmgUrl));
        });
        download->addWidget(m_link);
        download->addStretch(1);
        column->addLayout(download);
    }

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The card wraps the body and is the only child of this widget's zero-margin layout.
    layout->addWidget(new TCard(dark, 14, body));
}
