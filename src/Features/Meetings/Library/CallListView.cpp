/*
 * Shows the call list as painted cards, one per model row, and turns mouse and key input into
 * open, delete and menu requests. idAt is the single hit test: it maps a viewport point to a
 * meeting id, using cardRect to skip the gaps and the cached card layout from the model to find
 * the delete button. A click acts only when press and release land on the same card part, so
 * m_pressedId and m_pressedDelete carry state from mousePressEvent to mouseReleaseEvent. Tooltips
 * and the hand cursor reuse the same hit test.
 */
#include "Features/Meetings/Library/CallListView.h"

#include "Features/Meetings/Library/CallListModel.h"
#include "Features/Meetings/Library/MeetingCardDelegate.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QToolTip>

#include <utility>

CallListView::CallListView(CallListModel *model, bool dark, QWidget *parent)
    : QListView(parent)
    , m_model(model)
    , m_dark(dark)
{
    setObjectName(QStringLiteral("callList"));
    setModel(model);
    // The delegate is given the model and this view; setDark later casts itemDelegate back to this
    // type.
    setItemDelegate(new MeetingCardDelegate(model, this, dark));
    setFrameShape(QFrame::NoFrame);
    // Clicks are handled in the press and release handlers, so rows never show a selection.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(false);
    // Only the rows near the screen are measured at once; the rest follow in the background.
    setLayoutMode(QListView::Batched);
    // With Batched layout, 40 rows are measured per step.
    setBatchSize(40);
    setContextMenuPolicy(Qt::CustomContextMenu);
    // Mouse tracking delivers MouseMove with no button held, which the cursor change in
    // viewportEvent needs.
    setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    // The first card sits 12 points below the top, like the last above the bottom.
    const int edge = outerGap - cardGap / 2;
    setViewportMargins(0, edge, 0, edge);
    verticalScrollBar()->setSingleStep(24);

    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        bool onDelete = false;
        const QString id = idAt(pos, &onDelete);
        // The corner button has no menu.
        if (!id.isEmpty() && !onDelete)
            Q_EMIT menuRequested(id, viewport()->mapToGlobal(pos));
    });
}

void CallListView::setDark(bool dark)
{
    m_dark = dark;
    static_cast<MeetingCardDelegate *>(itemDelegate())->setDark(dark);
    viewport()->update();
}

QRect CallListView::cardRect(int row) const
{
    const QRect item = visualRect(m_model->index(row));
    // Trims half a gap from each side of the item, e.g. a 110-high item gives a 100-high card.
    return item.adjusted(0, cardGap / 2, 0, -cardGap / 2);
}

QRect CallListView::deleteButtonRect(int row) const
{
    const QRect card = cardRect(row);
    const auto *delegate = static_cast<const MeetingCardDelegate *>(itemDelegate());
    // The button rectangle is relative to the card, taken from the model's layout at the
    // delegate's card width, then moved to the card's top-left.
    const QRectF button = m_model->layout(row, delegate->cardWidth()).deleteButton;
    return button.translated(card.topLeft()).toAlignedRect();
}

QString CallListView::idAt(const QPoint &pos, bool *onDelete) const
{
    *onDelete = false;
    const QModelIndex index = indexAt(pos);
    if (!index.isValid())
        return {};
    const int row = index.row();
    // indexAt also finds a row in the half gaps around a card; those points are not on the card.
    if (!cardRect(row).contains(pos))
        return {}; // the gap between two cards
    // A little slack around the round button: it is small.
    *onDelete = deleteButtonRect(row).adjusted(-2, -2, 2, 2).contains(pos);
    return m_model->record(row).meetingId;
}

void CallListView::mousePressEvent(QMouseEvent *event)
{
    // Cleared first, so a right or middle press leaves no id behind for the next release.
    m_pressedId.clear();
    if (event->button() == Qt::LeftButton)
        m_pressedId = idAt(event->position().toPoint(), &m_pressedDelete);
    QListView::mousePressEvent(event);
}

void CallListView::mouseReleaseEvent(QMouseEvent *event)
{
    // The base release runs first, before any signal, so a slot that changes the model does not
    // disturb it.
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || m_pressedId.isEmpty())
        return;
    bool onDelete = false;
    const QString id = idAt(event->position().toPoint(), &onDelete);
    // The pressed id is taken and cleared at once, so a release always ends the press.
    const QString pressed = std::exchange(m_pressedId, QString());
    // Like a button: it acts only when released over what was pressed.
    if (id != pressed || onDelete != m_pressedDelete)
        return;
    if (onDelete)
        Q_EMIT deleteRequested(id);
    else
        Q_EMIT openRequested(id);
}

void CallListView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A double click is one click: the second press must not open the card twice.
    event->accept();
}

void CallListView::keyPressEvent(QKeyEvent *event)
{
    // Keys act on the current row, the one keyboard navigation moved to.
    const QModelIndex current = currentIndex();
    if (current.isValid()) {
        const QString id = m_model->record(current.row()).meetingId;
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            Q_EMIT openRequested(id);
            return;
        case Qt::Key_Delete:
            Q_EMIT deleteRequested(id);
            return;
        case Qt::Key_Menu:
            // The menu opens at the card's center, since a key has no pointer position.
            Q_EMIT menuRequested(id, viewport()->mapToGlobal(cardRect(current.row()).center()));
            return;
        default:
            break;
        }
    }
    // Other keys, and any key with no current row, go to the base for arrow-key and paging
    // navigation.
    QListView::keyPressEvent(event);
}

bool CallListView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        bool onDelete = false;
        const QString id = idAt(help->pos(), &onDelete);
        // Only the delete button has a tooltip; anywhere else it hides, and the event is always
        // consumed.
        if (!id.isEmpty() && onDelete)
            QToolTip::showText(help->globalPos(), QStringLiteral("Удалить встречу"), viewport());
        else
            QToolTip::hideText();
        return true;
    }
    if (event->type() == QEvent::MouseMove) {
        bool onDelete = false;
        const QString id = idAt(static_cast<QMouseEvent *>(event)->position().toPoint(), &onDelete);
        // Every card shows a hand cursor, the gaps an arrow; the move still goes on to the base.
        viewport()->setCursor(id.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
    }
    return QListView::viewportEvent(event);
}

void CallListView::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    // Cards take the new width; their heights follow.
    scheduleDelayedItemsLayout();
}
