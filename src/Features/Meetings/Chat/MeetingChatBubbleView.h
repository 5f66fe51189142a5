#pragma once

#include <QWidget>

class QTextEdit;
class TypingIndicator;

// One row of the chat thread: a question at the right or an answer at the
// left, in a rounded bubble at most kMaxWidth wide that leaves at least
// kFreeSide free on its other side. The text is plain (never markup),
// selectable and wraps anywhere it must. An answer without text and without
// a failure shows typing dots instead. Main thread only.
class MeetingChatBubbleView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMaxWidth = 460, kFreeSide = 48, kPadX = 13, kPadY = 9;
    static constexpr qreal kRadius = 13, kFontSize = 13;

    MeetingChatBubbleView(bool question, bool dark, QWidget *parent = nullptr);

    bool isQuestion() const { return m_question; }
    QString text() const;
    bool failed() const { return m_failed; }
    // The typing dots are shown: an answer with no text that has not failed.
    bool isWaiting() const;

    void setText(const QString &text, bool failed);
    // Appends to the text as it stands; cheaper than setText for a long answer.
    void appendText(const QString &delta);
    void setDark(bool dark);

    // Where the bubble sits in the row.
    QRect bubbleRect() const { return bubbleRect(width()); }
    QTextEdit *textView() const { return m_textView; }
    TypingIndicator *typingIndicator() const { return m_dots; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QRect bubbleRect(int rowWidth) const;
    int textHeight(int textWidth) const;
    void textChanged();
    void applyLook();
    void place();

    bool m_question;
    bool m_dark;
    bool m_failed = false;
    QTextEdit *m_textView;
    TypingIndicator *m_dots;
    // The text height at one width, kept until the text or the width changes.
    mutable int m_cachedWidth = -1;
    mutable int m_cachedHeight = 0;
};
