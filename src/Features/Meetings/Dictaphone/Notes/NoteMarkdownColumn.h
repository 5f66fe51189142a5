#pragma once

#include "DesignSystem/Theme/TTheme.h"
#include "Features/Meetings/Dictaphone/Notes/NoteMarkdown.h"

#include <QList>
#include <QPointer>
#include <QScrollBar>
#include <QString>
#include <QWidget>

class NoteMarkdownView;

// A note's text drawn like NoteMarkdownView, for notes of any length: the
// blocks are cut into stretches of a few screens' worth of text, and only a
// stretch that comes near the visible part of the window is laid out; the
// others hold a height estimated from their length until then. Opening a
// note of 20,000 words so costs about one screen of layout. Text can be
// selected within a stretch. It does not scroll itself: it sits in a scroll
// area and follows that area's scrolling. Interface thread.
class NoteMarkdownColumn : public QWidget
{
    Q_OBJECT

public:
    NoteMarkdownColumn(const QString &text, const TTheme &t, qreal bodySize = 14, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    // How many stretches there are and how many are laid out.
    int stretchCount() const { return int(m_stretches.size()); }
    int laidOutCount() const;
    // The stretch views made so far, top to bottom.
    QList<NoteMarkdownView *> views() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    struct Stretch
    {
        QList<NoteMarkdown::Block> blocks;
        qsizetype chars = 0;
        NoteMarkdownView *view = nullptr;
        int y = 0;
        int height = 0;
    };

    int estimate(const Stretch &s, int width) const;
    int stretchHeight(const Stretch &s, int width) const;
    // Lays out the stretches near the visible part, then places them all.
    void fill();
    void place();
    void followScrolling();

    QString m_text;
    TTheme m_theme;
    qreal m_bodySize;
    QList<Stretch> m_stretches;
    QPointer<QScrollBar> m_scrollBar;
    bool m_filling = false;
};
