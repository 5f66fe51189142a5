#pragma once

#include "DesignSystem/Theme/TTheme.h"

#include <QString>
#include <QWidget>

// A note's text as a column of headings, bullet lists and paragraphs (see
// NoteMarkdown). Paragraphs and items are selectable; a link opens in the
// browser only when it is an http or https address. The colours come from the
// caller's theme. Interface thread.
class NoteMarkdownView : public QWidget
{
    Q_OBJECT

public:
    NoteMarkdownView(const QString &text, const TTheme &t, qreal bodySize = 14, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    qreal bodySize() const { return m_bodySize; }

private:
    void build();
    class QLabel *makeLabel(const QString &inlineText, const QFont &font, qreal lineSpacing, bool selectable);

    QString m_text;
    TTheme m_theme;
    qreal m_bodySize;
};
