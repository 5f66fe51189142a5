#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include "Platform/Windows/Clipboard.h"

#include <deque>
#include <optional>

// Puts text into the focused application: the text goes on the clipboard,
// a paste keystroke follows, and the user's clipboard (every format it held)
// comes back shortly after the last paste.
//
// Pastes run one after another. Before the clipboard is replaced by the next
// text, the previous text has been fetched by the target (or a grace time has
// passed); the keystroke waits until the user's modifier keys are up; the
// restore waits at least restoreDelayMs after the last keystroke and, when the
// target has not fetched the text yet, up to readGraceMs. It is done only while
// the clipboard still holds our text: what the user copied meanwhile stays.
// The user's clipboard is saved once and kept until it is restored, however
// pastes and sessions overlap. It is read without waiting on the interface
// thread (the clipboard answers later); nothing goes on the clipboard until
// it is in. Its owner may take long to hand over a large picture, so the
// save can be started ahead (prepare(), when a dictation starts recording);
// before the first paste that save is checked to be still the clipboard's,
// and read again only when it is not. Nothing saved is kept past the restore.
//
// Main thread only. Platform access goes through Clipboard and KeySynthesizer.
class TextInjector : public QObject
{
    Q_OBJECT

public:
    static constexpr int restoreDelayMs = 180;
    static constexpr int readGraceMs = 1000;
    static constexpr int pieceReadWaitMs = 500;
    static constexpr int modifierWaitMs = 3000;
    static constexpr int pollMs = 10;

    // Inserts `text` at the focus and restores the clipboard afterwards.
    static void paste(const QString &text);
    // Replaces the clipboard with `text`; no keystroke, no restore.
    static void copyToClipboard(const QString &text);
    // Opens a session: the user's clipboard is saved once, pieces are pasted
    // without restoring in between.
    static void startIncrementalSession();
    // One piece: inside a session without a restore, otherwise as paste().
    static void pasteIncremental(const QString &text);
    // Closes the session; the clipboard is restored after the last piece.
    static void finishIncrementalSession();
    // Starts saving the user's clipboard for a paste that is to come. When a
    // restore is still owed, the save starts after it.
    static void prepare();
    // No paste follows after all: what prepare() saved is dropped. Does
    // nothing once a paste has used it.
    static void releasePrepared();

    // True when nothing is queued, waiting or saved for a restore.
    static bool isIdle();

private:
    enum class JobKind { Paste, Copy };
    struct Job
    {
        JobKind kind;
        QString text;
        bool restoreAfter = false;
    };

    TextInjector();
    static TextInjector &instance();

    void enqueue(Job job);
    void pump();
    bool step(); // false when nothing more can be done now
    void run(const Job &job);
    void restoreNow();
    // True once the user's clipboard is saved; otherwise starts saving it.
    bool haveSaved();
    void startSaving(bool ahead);
    // True when a save made ahead is known to be the clipboard's still;
    // otherwise starts finding out.
    bool savedIsCurrent();
    void dropSaved();
    bool waitFor(int ms);

    std::deque<Job> m_jobs;
    bool m_pumping = false;
    bool m_sessionActive = false;
    std::optional<Clipboard::Snapshot> m_saved;
    bool m_saving = false; // a read of the clipboard is under way
    quint64 m_saveTicket = 0;
    bool m_savedAhead = false; // saved (or being saved) by prepare(), not yet used
    bool m_prepareWanted = false; // prepare() came while a restore was owed
    bool m_restoreDue = false;
    QElapsedTimer m_restoreClock; // since the last keystroke or finish
    QElapsedTimer m_keystrokeClock; // since the last keystroke
    bool m_awaitingRead = false;
    bool m_ourTextOut = false; // the clipboard was given our text since the last save
    QElapsedTimer m_modifierWait;
    bool m_loggedUnavailable = false;
    QTimer m_timer;
};
