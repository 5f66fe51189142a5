#pragma once

#include "Storage/History/HistoryStore.h"
#include "UI/History/ExpandedHistoryItem.h"
#include "UI/History/HistoryListing.h"

#include <QDateTime>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class EmptyHistoryState;
class HistoryDayList;
class HistoryHeader;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class THairline;

// The dictation history screen: a header with the search and the time filter
// over the store's dictations grouped by day, one dictation expanded in place
// of the list, or the empty state when nothing passes. It owns only its view
// state (filter, search, expanded id), which starts afresh with every screen.
class HistoryView : public QWidget
{
    Q_OBJECT

public:
    enum class Content { empty, expanded, list };
    Q_ENUM(Content)

    HistoryView(HistoryStore &store, bool embedded, bool dark, QWidget *parent = nullptr);
    ~HistoryView() override;

    bool embedded() const { return m_embedded; }
    bool dark() const { return m_dark; }
    void setDark(bool dark);

    QString filter() const { return m_filter; }
    void setFilter(const QString &filter);
    QString search() const { return m_search; }
    void setSearch(const QString &search);
    std::optional<QUuid> expanded() const { return m_expanded; }
    void setExpanded(const std::optional<QUuid> &id);

    Content content() const { return m_content; }
    // What the list shows now, after filter and search.
    const QList<HistoryItem> &filtered() const { return m_filtered; }

    // The clock the time filter and the day labels read; tests set it.
    void setClock(std::function<QDateTime()> now);

    HistoryHeader *header() const { return m_header; }
    HistoryDayList *dayList() const { return m_list; }
    QScrollArea *scrollArea() const { return m_scroll; }
    EmptyHistoryState *emptyState() const { return m_empty; }
    ExpandedHistoryItem *expandedItem() const { return m_expandedView; }

    // Recomputes what is shown from the store, the filter, the search and now.
    void refresh();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showExpanded(const HistoryItem &item);
    void dropExpandedView();

    QPointer<HistoryStore> m_store;
    bool m_embedded;
    bool m_dark;
    QString m_filter;
    QString m_search;
    std::optional<QUuid> m_expanded;
    Content m_content = Content::list;
    QList<HistoryItem> m_filtered;
    std::function<QDateTime()> m_now;

    HistoryHeader *m_header;
    THairline *m_hairline;
    QStackedWidget *m_stack;
    EmptyHistoryState *m_empty;
    QWidget *m_expandedPage;
    QVBoxLayout *m_expandedLayout;
    QPointer<ExpandedHistoryItem> m_expandedView;
    QScrollArea *m_scroll;
    HistoryDayList *m_list;
};
