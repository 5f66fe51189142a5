#pragma once

#include "Storage/History/HistoryItem.h"
#include "Storage/History/HistoryStore.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class ExpandedActionBar;
class QLabel;
class QTextEdit;
class TCard;
class TIconBtn;
class TagBadge;

// One dictation in full, in place of the history list: the application
// badge, date, length and word count with a close button; the raw and the
// cleaned text side by side, each scrolling on its own; and buttons that copy
// either text or delete the dictation (which closes the view).
class ExpandedHistoryItem : public QWidget
{
    Q_OBJECT

public:
    ExpandedHistoryItem(const HistoryItem &item, bool dark, HistoryStore *store, std::function<void()> onClose,
        QWidget *parent = nullptr);

    const HistoryItem &item() const { return m_item; }
    bool dark() const { return m_dark; }

    // The header's date text for now.
    static QString dateLabel(const QDateTime &date);

    QLabel *dateLine() const { return m_dateLine; }
    QLabel *figuresLine() const { return m_figures; }
    TIconBtn *closeButton() const { return m_close; }
    QTextEdit *rawText() const { return m_rawText; }
    QTextEdit *cleanText() const { return m_cleanText; }
    TCard *rawCard() const { return m_rawCard; }
    TCard *cleanCard() const { return m_cleanCard; }
    ExpandedActionBar *actionBar() const { return m_bar; }

private:
    QWidget *buildHeader();
    QWidget *buildBlocks();
    void restyle();

    HistoryItem m_item;
    bool m_dark;
    QPointer<HistoryStore> m_store;
    std::function<void()> m_onClose;
    TagBadge *m_badge = nullptr;
    QLabel *m_dateLine = nullptr;
    QLabel *m_figures = nullptr;
    TIconBtn *m_close = nullptr;
    TCard *m_rawCard = nullptr;
    TCard *m_cleanCard = nullptr;
    QLabel *m_rawLabel = nullptr;
    QLabel *m_cleanLabel = nullptr;
    QTextEdit *m_rawText = nullptr;
    QTextEdit *m_cleanText = nullptr;
    ExpandedActionBar *m_bar = nullptr;
};
