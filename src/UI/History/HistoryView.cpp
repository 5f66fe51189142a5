/*
 * Builds the history screen as a header and a hairline over a three-page stack (empty state,
 * expanded page, scrolling day list), and keeps the visible page in step with the store, the
 * filter, the search, the expanded id and the clock. Each setter stores a value only when it
 * differs and then calls refresh. refresh is the one place that filters the items, picks the page
 * and records it in m_content. The expanded item widget is built on demand by showExpanded and
 * torn down by dropExpandedView whenever another page is shown or the appearance changes.
 */
#include "UI/History/HistoryView.h"

#include "DesignSystem/Controls/THairline.h"
#include "DesignSystem/Controls/TSegmented.h"
#include "Storage/History/HistoryStore.h"
#include "UI/History/EmptyHistoryState.h"
#include "UI/History/ExpandedHistoryItem.h"
#include "UI/History/HistoryDayList.h"
#include "UI/History/HistoryHeader.h"
#include "UI/History/HistorySearchField.h"
#include "UI/Shell/MainWindowStyle.h"
#include "UI/Shell/ScrollIndicator.h"

#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace H = MainWindowStyle::History;

// Starts on the today filter with an empty search and nothing expanded, reading the real clock
// until setClock replaces it.
HistoryView::HistoryView(HistoryStore &store, bool embedded, bool dark, QWidget *parent)
    : QWidget(parent)
    , m_store(&store)
    , m_embedded(embedded)
    , m_dark(dark)
    , m_filter(HistoryListing::filterToday())
    , m_now([] { return QDateTime::currentDateTime(); })
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    column->addSpacing(H::headerPadTop);
    m_header = new HistoryHeader(dark, HistoryListing::filterOptions(), m_filter, this);
    column->addWidget(m_header);
    column->addSpacing(H::headerPadBottom);
    m_hairline = new THairline(dark, this);
    column->addWidget(m_hairline);

    // The stack takes all leftover height. refresh switches its pages by widget rather than by
    // index, so the order of the addWidget calls below carries no meaning.
    m_stack = new QStackedWidget(this);
    column->addWidget(m_stack, 1);

    m_empty = new EmptyHistoryState(dark);
    m_stack->addWidget(m_empty);

    m_expandedPage = new QWidget;
    m_expandedLayout = new QVBoxLayout(m_expandedPage);
    m_expandedLayout->setContentsMargins(0, H::expandedPadTop, 0, H::expandedPadBottom);
    m_expandedLayout->setSpacing(0);
    m_stack->addWidget(m_expandedPage);

    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    // With widgetResizable on and no horizontal bar, the day list is always exactly as wide as the
    // viewport.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->viewport()->setAutoFillBackground(false);
    ScrollIndicator::apply(m_scroll, dark);
    m_scroll->setAutoFillBackground(false);
    m_list = new HistoryDayList(dark, &store);
    // A tap expands that row's item. Tapping the item that is already open changes nothing,
    // because setExpanded ignores an equal id.
    m_list->onTap = [this](const QUuid &id) { setExpanded(id); };
    m_scroll->setWidget(m_list);
    // The scroll area turns its widget's fill on; the window shows through instead.
    m_list->setAutoFillBackground(false);
    m_stack->addWidget(m_scroll);

    connect(m_header->filterControl(), &TSegmented::selectedChanged, this, &HistoryView::setFilter);
    connect(m_header->searchField(), &HistorySearchField::textChanged, this, &HistoryView::setSearch);
    // Any change in the store recomputes the filtered list and the page.
    connect(&store, &HistoryStore::itemsChanged, this, &HistoryView::refresh);

    // Fills the view once, so the stack already shows the right page before the first show.
    refresh();
}

HistoryView::~HistoryView() = default;

void HistoryView::setClock(std::function<QDateTime()> now)
{
    // The time filter and the day groups depend on the clock, so swapping it recomputes at once.
    m_now = std::move(now);
    refresh();
}

void HistoryView::setDark(bool dark)
{
    if (dark == m_dark)
        return;
    m_dark = dark;
    m_header->setDark(dark);
    m_hairline->setDark(dark);
    m_empty->setDark(dark);
    m_list->setDark(dark);
    // The scroll indicator is applied again, since it was styled for the old appearance.
    ScrollIndicator::apply(m_scroll, dark);
    // The expanded view is built for one appearance; build it anew.
    dropExpandedView();
    // If an item is still expanded, refresh rebuilds its widget in the new appearance, because
    // m_expandedView is null by now.
    refresh();
}

void HistoryView::setFilter(const QString &filter)
{
    if (filter == m_filter)
        return;
    m_filter = filter;
    // If setSelected echoes selectedChanged back into this slot, the call returns at the equality
    // check above, so it cannot loop.
    m_header->filterControl()->setSelected(filter);
    refresh();
}

void HistoryView::setSearch(const QString &search)
{
    if (search == m_search)
        return;
    m_search = search;
    refresh();
}

void HistoryView::setExpanded(const std::optional<QUuid> &id)
{
    if (id == m_expanded)
        return;
    // The id is kept even when no stored item has it. In that case refresh simply shows the list
    // or the empty page.
    m_expanded = id;
    refresh();
}

void HistoryView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The time windows are measured when the screen is drawn.
    refresh();
}

void HistoryView::dropExpandedView()
{
    // The QPointer is null both when nothing is expanded and when the widget was deleted
    // elsewhere.
    if (!m_expandedView)
        return;
    // It may be in the middle of its own button's click: delete it afterwards.
    m_expandedView->hide();
    // It is hidden and taken out of the layout at once, so the page stops showing it in the same
    // pass, even though destruction waits for the event loop.
    m_expandedLayout->removeWidget(m_expandedView);
    m_expandedView->deleteLater();
    // Clearing the pointer makes the next showExpanded build a fresh widget.
    m_expandedView = nullptr;
}

void HistoryView::showExpanded(const HistoryItem &item)
{
    // An equal item keeps the existing widget, so refreshes that change nothing do not rebuild it.
    // Any difference in the item replaces it.
    if (m_expandedView && m_expandedView->item() == item)
        return;
    dropExpandedView();
    // The close callback holds a QPointer, so a call after this view is gone does nothing. Setting
    // the id to none refreshes back to the list.
    QPointer<HistoryView> self(this);
    m_expandedView = new ExpandedHistoryItem(item, m_dark, m_store, [self] {
        if (self)
            self->setExpanded(std::nullopt);
    });
    m_expandedLayout->addWidget(m_expandedView);
}

void HistoryView::refresh()
{
    // When the store is gone, an empty list is used instead, which always lands on the empty page.
    const QList<HistoryItem> &items = m_store ? m_store->items() : QList<HistoryItem>();
    // The clock is read once, so filtering and day grouping agree on one instant.
    const QDateTime now = m_now();
    m_filtered = HistoryListing::filtered(items, m_filter, m_search, now);

    std::optional<HistoryItem> open;
    // The open item is looked up among all items, not the filtered ones. For example, an expanded
    // dictation stays open after a search that excludes it, as long as at least one other item
    // still passes.
    if (m_expanded) {
        for (const HistoryItem &item : items) {
            if (item.id == *m_expanded) {
                open = item;
                break;
            }
        }
    }

    // Precedence: an empty result wins over an expanded item, and an expanded item wins over the
    // list.
    if (m_filtered.isEmpty()) {
        m_content = Content::empty;
        m_stack->setCurrentWidget(m_empty);
    } else if (open) {
        m_content = Content::expanded;
        showExpanded(*open);
        m_stack->setCurrentWidget(m_expandedPage);
    } else {
        m_content = Content::list;
        // The day groups are rebuilt only when the list is the page being shown.
        m_list->setGroups(HistoryListing::groupedByDay(m_filtered, now));
        m_stack->setCurrentWidget(m_scroll);
    }
    // Leaving the expanded page destroys its widget, so opening an item again builds a new one.
    if (m_content != Content::expanded)
        dropExpandedView();
}
