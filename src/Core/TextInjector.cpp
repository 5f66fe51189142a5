#include "Core/TextInjector.h"

#include "Platform/KeySynthesizer.h"

#include <QPointer>
#include <QtDebug>

TextInjector::TextInjector()
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &TextInjector::pump);
}

TextInjector &TextInjector::instance()
{
    static TextInjector injector;
    return injector;
}

void TextInjector::paste(const QString &text)
{
    instance().enqueue({JobKind::Paste, text, true});
}

void TextInjector::copyToClipboard(const QString &text)
{
    instance().enqueue({JobKind::Copy, text});
}

void TextInjector::startIncrementalSession()
{
    TextInjector &self = instance();
    if (self.m_sessionActive)
        return;
    self.m_sessionActive = true;
    self.dropQueuedRestore();
    // Saved now, as the user's clipboard stands when dictation text starts to
    // arrive; when a restore is still owed, its saved clipboard is the user's.
    const bool restoreRunning = self.m_preparing && !self.m_jobs.empty() && self.m_jobs.front().kind == JobKind::Restore;
    if (!self.m_saved && !restoreRunning)
        self.m_saved = Clipboard::shared().snapshot();
}

void TextInjector::pasteIncremental(const QString &text)
{
    TextInjector &self = instance();
    if (!self.m_sessionActive) {
        paste(text);
        return;
    }
    self.enqueue({JobKind::Paste, text, false});
}

void TextInjector::finishIncrementalSession()
{
    TextInjector &self = instance();
    if (!self.m_sessionActive)
        return;
    self.m_sessionActive = false;
    self.m_restoreDue = true;
    self.m_restoreClock.start();
    self.pump();
}

bool TextInjector::isIdle()
{
    const TextInjector &self = instance();
    return self.m_jobs.empty() && !self.m_preparing && !self.m_saved && !self.m_sessionActive;
}

void TextInjector::enqueue(Job job)
{
    if (job.kind == JobKind::Paste)
        dropQueuedRestore();
    m_jobs.push_back(std::move(job));
    pump();
}

void TextInjector::dropQueuedRestore()
{
    // A restore that has not started yet is pointless when more text follows:
    // the saved clipboard stays saved and comes back after that text.
    if (!m_jobs.empty() && m_jobs.back().kind == JobKind::Restore && !(m_preparing && m_jobs.size() == 1)) {
        m_jobs.pop_back();
        m_restoreDue = true;
    }
}

void TextInjector::waitFor(int ms)
{
    m_timer.start(qMax(1, ms));
}

void TextInjector::pump()
{
    if (m_preparing)
        return;
    m_timer.stop();
    Clipboard &clipboard = Clipboard::shared();
    KeySynthesizer &keys = KeySynthesizer::shared();

    if (!m_jobs.empty()) {
        const Job &job = m_jobs.front();
        if (job.kind == JobKind::Paste) {
            // The target reads the clipboard only after it has handled the
            // keystroke; replacing the text before that would paste the next
            // piece twice and lose this one.
            if (m_awaitingRead && !clipboard.ourTextRead() && m_keystrokeClock.elapsed() < pieceReadWaitMs) {
                waitFor(pollMs);
                return;
            }
            if (keys.userModifiersDown()) {
                if (!m_modifierWait.isValid())
                    m_modifierWait.start();
                if (m_modifierWait.elapsed() < modifierWaitMs) {
                    waitFor(pollMs);
                    return;
                }
                qWarning() << "[Talvona] paste: modifier keys still held; pasting anyway";
            }
            m_modifierWait.invalidate();
            if (!m_saved)
                m_saved = clipboard.snapshot();
        }
        m_preparing = true;
        QPointer<TextInjector> self(this);
        clipboard.prepare([self] {
            if (!self)
                return;
            self->m_preparing = false;
            if (self->m_jobs.empty())
                return;
            const Job job = self->m_jobs.front();
            self->m_jobs.pop_front();
            self->run(job);
            self->pump();
        });
        return;
    }

    if (!m_restoreDue || m_sessionActive)
        return;
    if (!m_saved) {
        m_restoreDue = false;
        return;
    }
    if (m_restoreClock.isValid() && m_restoreClock.elapsed() < restoreDelayMs) {
        waitFor(int(restoreDelayMs - m_restoreClock.elapsed()));
        return;
    }
    // X11 hands the text over only when the target asks for it; until then the
    // clipboard must keep holding it.
    if (m_awaitingRead && !clipboard.ourTextRead() && m_keystrokeClock.elapsed() < readGraceMs) {
        waitFor(pollMs);
        return;
    }
    m_restoreDue = false;
    m_jobs.push_back({JobKind::Restore, QString()});
    pump();
}

void TextInjector::run(const Job &job)
{
    Clipboard &clipboard = Clipboard::shared();
    switch (job.kind) {
    case JobKind::Paste: {
        clipboard.setText(job.text);
        KeySynthesizer &keys = KeySynthesizer::shared();
        const QString reason = keys.unavailableReason();
        if (reason.isEmpty()) {
            keys.sendPaste();
        } else if (!m_loggedUnavailable) {
            m_loggedUnavailable = true;
            qWarning().noquote() << "[Talvona] paste: no keystroke can be sent:" << reason;
        }
        m_keystrokeClock.start();
        m_restoreClock.start();
        m_awaitingRead = reason.isEmpty();
        m_ourTextOut = true;
        if (job.restoreAfter)
            m_restoreDue = true;
        break;
    }
    case JobKind::Copy:
        clipboard.setText(job.text);
        m_awaitingRead = false;
        m_ourTextOut = false;
        // The user chose this clipboard; outside a session nothing is put back over it.
        if (!m_sessionActive) {
            m_saved.reset();
            m_restoreDue = false;
        }
        break;
    case JobKind::Restore:
        if (m_saved && m_ourTextOut) {
            if (clipboard.holdsOurText())
                clipboard.restore(*m_saved);
            else
                qInfo() << "[Talvona] paste: the clipboard changed since the paste; not restoring";
        }
        m_saved.reset();
        m_awaitingRead = false;
        m_ourTextOut = false;
        break;
    }
}
