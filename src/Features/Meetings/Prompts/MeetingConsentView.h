#pragma once

#include "Features/Meetings/Prompts/MeetingSheetContent.h"

#include <functional>

class QAbstractButton;
class QLabel;
class TButton;

// The consent to record conversations: four notes and an acknowledgement that
// must be ticked before "Принять и продолжить" reacts. The sheet stores
// nothing; whoever shows it records the consent when onAccept runs.
class MeetingConsentView : public MeetingSheetContent
{
    Q_OBJECT

public:
    MeetingConsentView(std::function<void()> onAccept, std::function<void()> onCancel, QWidget *parent = nullptr);

    bool checked() const { return m_checked; }

    QLabel *titleLabel() const { return m_title; }
    QLabel *leadLabel() const { return m_lead; }
    const QList<QLabel *> &noteLabels() const { return m_notes; }
    QAbstractButton *acknowledgement() const { return m_ack; }
    TButton *cancelButton() const { return m_cancel; }
    TButton *acceptButton() const { return m_accept; }
    // The opacity the accept button is drawn with.
    qreal acceptOpacity() const;

    // The four notes, in order.
    static QStringList notes();

protected:
    void restyle() override;

private:
    void toggle();
    void syncAccept();

    std::function<void()> m_onAccept;
    std::function<void()> m_onCancel;
    bool m_checked = false;
    QLabel *m_title;
    QLabel *m_lead;
    QList<QLabel *> m_notes;
    QAbstractButton *m_ack;
    TButton *m_cancel;
    TButton *m_accept;
};
