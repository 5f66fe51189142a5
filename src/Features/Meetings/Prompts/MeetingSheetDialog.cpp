/*
 * Wraps a sheet's content in a frameless dialog with a rim around it, sized to the content. The
 * dialog is window-modal over a parent and non-modal without one. present fits the window, centres
 * it over the parent's window and raises it. reject hands Escape to the content instead of
 * closing, and closeEvent refuses any close until dismiss has set m_dismissing. When the content
 * asks for a new layout, fit is scheduled for the next event-loop turn, so the window follows the
 * content's height.
 */
#include "Features/Meetings/Prompts/MeetingSheetDialog.h"

#include "Features/Meetings/Prompts/MeetingSheetContent.h"
#include "Features/Meetings/Prompts/MeetingSheetStyle.h"

#include <QCloseEvent>
#include <QEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace F = MeetingSheetStyle::Frame;

MeetingSheetDialog::MeetingSheetDialog(MeetingSheetContent *content, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
    , m_content(content)
{
    setWindowTitle(QStringLiteral("Talvona"));
    setModal(false);
    setWindowModality(parent ? Qt::WindowModal : Qt::NonModal);
    auto *box = new QVBoxLayout(this);
    const int rim = int(F::rim);
    box->setContentsMargins(rim, rim, rim, rim);
    box->setSpacing(0);
    box->addWidget(content);
    content->installEventFilter(this);
    fit();
}

void MeetingSheetDialog::present()
{
    fit();
    if (QWidget *owner = parentWidget()) {
        const QRect over = owner->window()->geometry();
        // Centres on the owner's whole top-level window, not on the widget itself.
        move(over.center().x() - width() / 2, over.center().y() - height() / 2);
    }
    show();
    raise();
    activateWindow();
}

void MeetingSheetDialog::dismiss()
{
    m_dismissing = true;
    hide();
    deleteLater();
}

void MeetingSheetDialog::reject()
{
    if (m_content)
        m_content->escape();
}

void MeetingSheetDialog::closeEvent(QCloseEvent *event)
{
    if (m_dismissing)
        event->accept();
    else
        event->ignore();
}

bool MeetingSheetDialog::eventFilter(QObject *watched, QEvent *event)
{
    // The content grows or shrinks with what it shows (a wrapped message,
    // another set of instructions): the window follows.
    if (watched == m_content && event->type() == QEvent::LayoutRequest)
        QTimer::singleShot(0, this, &MeetingSheetDialog::fit);
    return QDialog::eventFilter(watched, event);
}

void MeetingSheetDialog::fit()
{
    const int rim = int(F::rim);
    m_content->fitHeight();
    const QSize inner = m_content->size();
    setFixedSize(inner.width() + 2 * rim, inner.height() + 2 * rim);
}

void MeetingSheetDialog::paintEvent(QPaintEvent *)
{
    // The rim sets the sheet off from the window behind it.
    QPainter p(this);
    const TTheme t(m_content->dark());
    p.fillRect(rect(), MeetingSheetContent::background(t));
    // The content paints over everything inside the rim, so this fill shows only in the rim.
    p.fillRect(rect(), t.hairlineStrong());
}
