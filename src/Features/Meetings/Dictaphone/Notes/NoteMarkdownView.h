#pragma once

#include "DesignSystem/Theme/TTheme.h"
#include "Features/Meetings/Dictaphone/Notes/NoteMarkdown.h"

#include <QString>
#include <QTextBrowser>

// A note's text as a column of headings, bullet lists and paragraphs (see
// NoteMarkdown), laid out in one text document so that a long note costs one
// layout. The text is selectable; a link opens in the browser only when it is
// an http or https address. It is as tall as its text at its width and never
// scrolls itself. The colours come from the caller's theme. Interface thread.
class NoteMarkdownView : public QTextBrowser
{
    Q_OBJECT

public:
    NoteMarkdownView(const QString &text, const TTheme &t, qreal bodySize = 14, QWidget *parent = nullptr);
    // Blocks already parsed: one stretch of a long note (see NoteMarkdownColumn).
    NoteMarkdownView(QList<NoteMarkdown::Block> blocks, const TTheme &t, qreal bodySize, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    qreal bodySize() const { return m_bodySize; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void setUp();
    void build(const QList<NoteMarkdown::Block> &blocks);
    void fitHeight();

    QString m_text;
    TTheme m_theme;
    qreal m_bodySize;
};
