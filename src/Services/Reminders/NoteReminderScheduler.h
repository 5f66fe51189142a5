#pragma once

#include "Services/Reminders/NoteReminderCandidate.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantMap>

#include <functional>
#include <optional>

// One reminder at 09:00 of the note day for every voice note and in-person
// meeting that has not failed or expired, while that 09:00 lies ahead, shown
// through the desktop's notification service; and where a click on any of
// the program's notifications leads.
//
// The desktop keeps no scheduled notifications, so the wanted reminders are
// held here and compared with the wall clock at least every 30 s (a monotonic
// timer stops during suspend, and a time-zone change moves 09:00): a
// reminder whose time passed while the machine slept is shown on resume.
// They are rebuilt from the records at start, so only those still ahead
// come back. Without a notification service, or with one that offers no
// actions, it logs once and carries on. Interface thread only.
class NoteReminderScheduler : public QObject
{
    Q_OBJECT

public:
    struct PlannedReminder
    {
        QString meetingId;
        QString sourceRaw; // "VOICE_NOTE" or "IN_PERSON"
        QString title;
        QString body;
        QDate day; // fires at 09:00 local time of this day

        QString identifier() const { return QStringLiteral("note-") + meetingId; }
        // 09:00 of `day` in the local time zone as it is now.
        QDateTime fireAt() const;
        bool operator==(const PlannedReminder &) const = default;
    };

    // Where a click on a notification leads.
    enum class Route { notes, inPerson, updates };
    Q_ENUM(Route)

    static NoteReminderScheduler &shared();

    // A scheduler on its own clock and debounce (the shared one: the system
    // clock and 1 s).
    NoteReminderScheduler(std::function<QDateTime()> clock, int debounceMs, QObject *parent = nullptr);

    // Listens for clicks and starts following the wall clock. Once, at launch.
    void start();
    bool isStarted() const { return m_started; }

    // The current records; the reminders follow 1 s after the last change.
    void setRecords(const QList<NoteReminderCandidate> &records);

    // Whether notifications can be shown: a notification service answers.
    // Asked once per process; later calls get the stored answer.
    void ensureAuthorization(std::function<void(bool)> done);

    // Shows a notification at once (the update notices): "kind" and "source"
    // in userInfo choose where its click leads.
    void deliver(const QString &identifier, const QString &title, const QString &body, const QVariantMap &userInfo);

    // The reminders wanted at `now`, in the order of the records.
    static QList<PlannedReminder> desiredReminders(const QList<NoteReminderCandidate> &records, const QDateTime &now);
    static Route routeFor(const QVariantMap &userInfo);
    // The first `count` characters as the reader sees them.
    static QString leadingGraphemes(const QString &text, int count);

    // The reminders waiting for their time, by identifier order.
    QList<PlannedReminder> pending() const { return m_pending; }
    // Shows the reminders whose time has come; the timer runs it too.
    void checkDue();

Q_SIGNALS:
    void openRequested(NoteReminderScheduler::Route route);
    // After each rebuild of the pending reminders.
    void resynced();

private:
    void resync();
    void arm();
    void show(const QString &identifier, const QString &title, const QString &body, const QVariantMap &userInfo);
    void onAction(uint id, const QString &actionKey);

    std::function<QDateTime()> m_clock;
    QTimer m_debounce;
    QTimer m_tick;
    bool m_started = false;
    QList<NoteReminderCandidate> m_records;
    QList<PlannedReminder> m_pending;
    std::optional<bool> m_authorized;
    QList<std::function<void(bool)>> m_authWaiters;
    bool m_bodyMarkup = false;
    bool m_actions = false;
    QHash<uint, QVariantMap> m_shown;
};
