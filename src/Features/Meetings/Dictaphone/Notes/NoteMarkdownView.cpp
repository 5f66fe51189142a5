#include "Features/Meetings/Dictaphone/Notes/NoteMarkdownView.h"

#include "DesignSystem/Theme/TFont.h"
#include "Features/Meetings/Dictaphone/Notes/NoteMarkdown.h"
#include "Platform/System/LinkOpener.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {
constexpr int kBlockSpacing = 11;
constexpr int kItemSpacing = 6;
constexpr int kBulletGap = 8;
constexpr int kHeadingTopPadding = 4;
constexpr qreal kHeading2Size = 15;
constexpr qreal kHeading3Size = 13.5;
constexpr qreal kParagraphLineSpacing = 4;
constexpr qreal kItemLineSpacing = 3;
} // namespace

NoteMarkdownView::NoteMarkdownView(const QString &text, const TTheme &t, qreal bodySize, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_theme(t)
    , m_bodySize(bodySize)
{
    build();
}

QLabel *NoteMarkdownView::makeLabel(const QString &inlineText, const QFont &font, qreal lineSpacing, bool selectable)
{
    NoteMarkdown::HtmlStyle style;
    style.codeFamily = TFont::mono(font.pointSizeF()).family();
    style.linkColor = m_theme.accent();
    style.lineSpacing = lineSpacing;
    auto *label = new QLabel(this);
    label->setTextFormat(Qt::RichText);
    label->setText(NoteMarkdown::toHtml(NoteMarkdown::parseInline(inlineText), style));
    label->setWordWrap(true);
    label->setFont(font);
    label->setOpenExternalLinks(false);
    Qt::TextInteractionFlags flags = Qt::LinksAccessibleByMouse;
    if (selectable)
        flags |= Qt::TextSelectableByMouse;
    label->setTextInteractionFlags(flags);
    label->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, m_theme.text());
    pal.setColor(QPalette::Text, m_theme.text());
    pal.setColor(QPalette::Link, m_theme.accent());
    label->setPalette(pal);
    connect(label, &QLabel::linkActivated, label, [](const QString &href) { LinkOpener::openWebLink(QUrl(href)); });
    return label;
}

void NoteMarkdownView::build()
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kBlockSpacing);
    const QFont body = TFont::display(m_bodySize, QFont::Normal);

    for (const NoteMarkdown::Block &block : NoteMarkdown::parse(m_text)) {
        switch (block.kind) {
        case NoteMarkdown::Block::Kind::heading: {
            const qreal size = block.level <= 2 ? kHeading2Size : kHeading3Size;
            QLabel *label = makeLabel(block.text, TFont::display(size, QFont::DemiBold), 0, false);
            label->setObjectName(QStringLiteral("noteHeading%1").arg(block.level));
            label->setContentsMargins(0, kHeadingTopPadding, 0, 0);
            column->addWidget(label);
            break;
        }
        case NoteMarkdown::Block::Kind::paragraph: {
            QLabel *label = makeLabel(block.text, body, kParagraphLineSpacing, true);
            label->setObjectName(QStringLiteral("noteParagraph"));
            column->addWidget(label);
            break;
        }
        case NoteMarkdown::Block::Kind::bullets: {
            auto *list = new QVBoxLayout;
            list->setSpacing(kItemSpacing);
            for (const QString &item : block.items) {
                auto *row = new QHBoxLayout;
                row->setSpacing(kBulletGap);
                auto *glyph = new QLabel(QStringLiteral("\u2022"), this);
                glyph->setObjectName(QStringLiteral("noteBullet"));
                glyph->setFont(body);
                glyph->setTextInteractionFlags(Qt::NoTextInteraction);
                QPalette pal = glyph->palette();
                pal.setColor(QPalette::WindowText, m_theme.accent());
                glyph->setPalette(pal);
                row->addWidget(glyph, 0, Qt::AlignTop);
                QLabel *label = makeLabel(item, body, kItemLineSpacing, true);
                label->setObjectName(QStringLiteral("noteItem"));
                row->addWidget(label, 1);
                list->addLayout(row);
            }
            column->addLayout(list);
            break;
        }
        }
    }
}
