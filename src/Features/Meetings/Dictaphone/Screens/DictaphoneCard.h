#pragma once

#include "Features/Meetings/Model/MeetingRecord.h"

#include <QWidget>
#include <functional>

class QAbstractButton;

// One record in a dictaphone list: a card with its title, status, time,
// length and preview, and a trash button at its top-right corner. A click
// opens the record; its context menu changes the date or deletes. Interface
// thread.
class DictaphoneCard : public QWidget
{
    Q_OBJECT

public:
    DictaphoneCard(const MeetingRecord &record, bool dark, QWidget *parent = nullptr);

    const MeetingRecord &record() const { return m_record; }

    std::function<void()> onOpen;
    std::function<void()> onEditDate;
    std::function<void()> onDelete;

    QAbstractButton *cardButton() const { return m_card; }
    QAbstractButton *trashButton() const { return m_trash; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showMenu(const QPoint &globalPos);

    MeetingRecord m_record;
    bool m_dark;
    QAbstractButton *m_card = nullptr;
    QAbstractButton *m_trash = nullptr;
};
