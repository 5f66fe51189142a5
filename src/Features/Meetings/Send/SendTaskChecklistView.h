#pragma once

#include "Features/Meetings/Send/SendTaskChecklist.h"

#include <QList>
#include <QWidget>

class QCheckBox;
class QLabel;

// The scrolling checklist of a send sheet: "ЗАДАЧИ · n" with the confident
// tasks, "ВОЗМОЖНО ЗАДАЧИ · n" with a hint and the possible ones, one checkbox
// per task. Twin tasks (same id) tick together. At most 190 px high.
class SendTaskChecklistView : public QWidget
{
    Q_OBJECT

public:
    // `model` outlives the view. `withQuotes` adds the «quote» line to rows.
    SendTaskChecklistView(SendTaskChecklist *model, bool withQuotes, QWidget *parent = nullptr);

    // Re-reads the ticks from the model.
    void syncChecks();
    void applyTheme(bool dark);

Q_SIGNALS:
    void selectionChanged();

private:
    struct Row
    {
        MeetingTask task;
        QCheckBox *box = nullptr;
        QList<QLabel *> muted;
        QLabel *title = nullptr;
    };
    void addRow(const MeetingTask &task, QWidget *into, bool withQuotes);

    SendTaskChecklist *m_model;
    QList<Row> m_rows;
    QList<QLabel *> m_mutedLabels; // headings and the hint
};
