/*
 * Shows a desktop notification at 09:00 local time on the day of each voice-note or in-person
 * record. setRecords stores the records and restarts a debounce timer. resync then rebuilds the
 * pending list, first asking the notifier once for its capabilities. arm sets a single-shot tick
 * for the earliest fire time, capped at 30 s, and checkDue shows whatever is due and arms again.
 * Shown notifications are kept by id until closed, so a default-action click can emit
 * openRequested with a route. The tick only runs after start.
 */
#include "Services/Reminders/NoteReminderScheduler.h"

#include "Platform/System/DesktopNotifier.h"

#include <QPointer>
#include <QTextBoundaryFinder>

namespace {
// A burst of record updates ends in one rebuild a second after the last one.
constexpr int kDebounceMs = 1000;
// Because the wall clock is read again at least this often, a clock change or a long sleep is
// noticed within 30 s.
constexpr int kWallClockCheckMs = 30000;
// The body is cut to 140 graphemes.
constexpr int kBodyLength = 140;
const QTime kFireTime(9, 0);
const QString kVoiceNoteBody = QStringLiteral("Голосовая заметка на сегодня");
const QString kInPersonBody = QStringLiteral("Очная встреча запланирована на сегодня");
const QString kSound = QStringLiteral("message-new-instant");

// "&" is replaced first so that the entities added afterwards are not escaped again.
QString escapeMarkup(const QString &text)
{
    QString out = text;
    out.replace(u'&', QStringLiteral("&amp;"));
    out.replace(u'<', QStringLiteral("&lt;"));
    out.replace(u'>', QStringLiteral("&gt;"));
    return out;
}

// A key whose value is not a QString is treated as missing.
std::optional<QString> stringValue(const QVariantMap &map, const QString &key)
{
    const auto it = map.constFind(key);
    if (it == map.constEnd() || it->typeId() != QMetaType::QString)
        return std::nullopt;
    return it->toString();
}
} // namespace

// The day at 09:00 local time; if that moment does not exist on that day, the result is invalid
// and the record is skipped.
QDateTime NoteReminderScheduler::PlannedReminder::fireAt() const { return QDateTime(day, kFireTime); }

NoteReminderScheduler &NoteReminderScheduler::shared()
{
    // Created once on first use and never deleted.
    static NoteReminderScheduler *instance
        = new NoteReminderScheduler([] { return QDateTime::currentDateTime(); }, kDebounceMs);
    return *instance;
}

NoteReminderScheduler::NoteReminderScheduler(std::function<QDateTime()> clock, int debounceMs, QObject *parent)
    : QObject(parent)
    , m_clock(std::move(clock))
{
    // Each setRecords restarts this timer, so only the last of several quick changes triggers
    // resync.
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(debounceMs);
    connect(&m_debounce, &QTimer::timeout, this, &NoteReminderScheduler::resync);
    m_tick.setSingleShot(true);
    connect(&m_tick, &QTimer::timeout, this, &NoteReminderScheduler::checkDue);
}

// Only the first call connects the notifier and arms the tick. Before that, resync can fill the
// pending list, but arm keeps the tick stopped.
void NoteReminderScheduler::start()
{
    if (m_started)
        return;
    m_started = true;
    connect(&DesktopNotifier::shared(), &DesktopNotifier::actionInvoked, this, &NoteReminderScheduler::onAction);
    connect(&DesktopNotifier::shared(), &DesktopNotifier::closed, this, [this](uint id) { m_shown.remove(id); });
    arm();
}

void NoteReminderScheduler::setRecords(const QList<NoteReminderCandidate> &records)
{
    m_records = records;
    m_debounce.start();
}

// Counts grapheme boundaries, so an emoji or a letter with an accent is never split. A 50-grapheme
// text with count 140 is returned whole, because the finder runs out of boundaries; a count of 0
// returns an empty string.
QString NoteReminderScheduler::leadingGraphemes(const QString &text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (int i = 0; i < count; ++i) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            break;
        end = next;
    }
    return text.left(end);
}

QList<NoteReminderScheduler::PlannedReminder> NoteReminderScheduler::desiredReminders(
    const QList<NoteReminderCandidate> &records, const QDateTime &now)
{
    QList<PlannedReminder> wanted;
    for (const NoteReminderCandidate &r : records) {
        // Calls, failed or expired records and records without a valid day get no reminder.
        if (r.source == NoteReminderCandidate::Source::call || r.failedOrExpired || !r.noteDay.isValid())
            continue;
        PlannedReminder p;
        p.day = r.noteDay;
        const QDateTime fire = p.fireAt();
        // A record for today that arrives after 09:00 gets no reminder, since its fire time is not
        // in the future.
        if (!fire.isValid() || fire <= now)
            continue;
        const bool inPerson = r.source == NoteReminderCandidate::Source::inPerson;
        const QString summary = r.summaryText.trimmed();
        p.meetingId = r.meetingId;
        p.sourceRaw = inPerson ? QStringLiteral("IN_PERSON") : QStringLiteral("VOICE_NOTE");
        p.title = r.title;
        p.body
            = summary.isEmpty() ? (inPerson ? kInPersonBody : kVoiceNoteBody) : leadingGraphemes(summary, kBodyLength);
        wanted.append(p);
    }
    return wanted;
}

// A "kind" of "update" takes precedence over any "source".
NoteReminderScheduler::Route NoteReminderScheduler::routeFor(const QVariantMap &userInfo)
{
    if (stringValue(userInfo, QStringLiteral("kind")) == QStringLiteral("update"))
        return Route::updates;
    if (stringValue(userInfo, QStringLiteral("source")) == QStringLiteral("IN_PERSON"))
        return Route::inPerson;
    return Route::notes;
}

// The answer is cached after the first query, and callers that arrive meanwhile wait in a queue.
// Only the first waiter starts the query. The list is swapped out before the waiters are called,
// so it is never changed while it is being iterated.
void NoteReminderScheduler::ensureAuthorization(std::function<void(bool)> done)
{
    if (m_authorized) {
        done(*m_authorized);
        return;
    }
    m_authWaiters.append(std::move(done));
    if (m_authWaiters.size() > 1)
        return;
    QPointer<NoteReminderScheduler> self(this);
    DesktopNotifier::shared().capabilities([self](std::optional<QStringList> caps) {
        if (!self)
            return;
        // With no service the answer is false for good; the query is not repeated.
        self->m_authorized = caps.has_value();
        if (!caps) {
            qInfo("[Talvona] reminders: no notification service on the session bus; nothing is shown");
        } else {
            self->m_actions = caps->contains(QStringLiteral("actions"));
            self->m_bodyMarkup = caps->contains(QStringLiteral("body-markup"));
            if (!self->m_actions)
                qInfo("[Talvona] reminders: the notification service offers no actions; a click opens nothing");
        }
        const auto waiters = std::exchange(self->m_authWaiters, {});
        for (const auto &waiter : waiters)
            waiter(*self->m_authorized);
    });
}

void NoteReminderScheduler::resync()
{
    // Whatever fell due before this rebuild is shown first, so a change of the
    // records just after 09:00 cannot drop that morning's reminder.
    checkDue();
    const QList<PlannedReminder> wanted = desiredReminders(m_records, m_clock());
    m_pending.clear();
    // false means the notifier is known to be unavailable; nullopt means it has not been asked
    // yet.
    if (wanted.isEmpty() || m_authorized == false) {
        m_tick.stop();
        Q_EMIT resynced();
        return;
    }
    if (!m_authorized) {
        // Asked once; the answer rebuilds with the records as they are then.
        ensureAuthorization([this](bool) { resync(); });
        return;
    }
    m_pending = wanted;
    arm();
    Q_EMIT resynced();
}

void NoteReminderScheduler::arm()
{
    if (m_pending.isEmpty() || !m_started) {
        m_tick.stop();
        return;
    }
    const QDateTime now = m_clock();
    qint64 wait = kWallClockCheckMs;
    for (const PlannedReminder &p : m_pending)
        wait = std::min(wait, std::max<qint64>(0, now.msecsTo(p.fireAt())));
    m_tick.start(int(wait));
}

void NoteReminderScheduler::checkDue()
{
    const QDateTime now = m_clock();
    QList<PlannedReminder> waiting;
    for (const PlannedReminder &p : std::as_const(m_pending)) {
        // A reminder is due once its fire time is not after now. A shown reminder leaves the
        // pending list, so it is shown only once.
        if (p.fireAt() > now) {
            waiting.append(p);
            continue;
        }
        show(p.identifier(), p.title, p.body,
            { { QStringLiteral("meetingId"), p.meetingId }, { QStringLiteral("source"), p.sourceRaw } });
    }
    m_pending = waiting;
    arm();
}

// Unlike checkDue, which calls show directly, this path waits for the authorization answer and
// drops the notification when it is false.
void NoteReminderScheduler::deliver(
    const QString &identifier, const QString &title, const QString &body, const QVariantMap &userInfo)
{
    QPointer<NoteReminderScheduler> self(this);
    ensureAuthorization([self, identifier, title, body, userInfo](bool granted) {
        if (self && granted)
            self->show(identifier, title, body, userInfo);
    });
}

void NoteReminderScheduler::show(
    const QString &identifier, const QString &title, const QString &body, const QVariantMap &userInfo)
{
    DesktopNotifier::Message message;
    message.title = title;
    // Servers that read markup in the body would take a note's "<" as a tag.
    message.body = m_bodyMarkup ? escapeMarkup(body) : body;
    message.soundName = kSound;
    // The click action is offered only when the service reported "actions".
    message.defaultAction = m_actions;
    QPointer<NoteReminderScheduler> self(this);
    DesktopNotifier::shared().notify(message, [self, identifier, userInfo](std::optional<uint> id) {
        if (!id) {
            // A refused notification is not remembered, so it can never lead to openRequested.
            qInfo("[Talvona] reminders: the notification service refused %s", qPrintable(identifier));
            return;
        }
        if (self)
            self->m_shown.insert(*id, userInfo);
    });
}

void NoteReminderScheduler::onAction(uint id, const QString &actionKey)
{
    const auto it = m_shown.constFind(id);
    // Only the "default" action of a notification this scheduler showed and that is still open is
    // routed.
    if (it == m_shown.constEnd() || actionKey != QLatin1String("default"))
        return;
    Q_EMIT openRequested(routeFor(*it));
}
