#include "Core/Paste/TextInjector.h"

#include "Platform/Input/KeySynthesizer.h"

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

void TextInjector::paste(const QString &text) { instance().enqueue({ JobKind::Paste, text, true }); }

void TextInjector::copyToClipboard(const QString &text) { instance().enqueue({ JobKind::Copy, text }); }

void TextInjector::startIncrementalSession()
{
    TextInjector &self = instance();
    if (self.m_sessionActive)
        return;
    self.m_sessionActive = true;
    // Saved now, as the user's clipboard stands when dictation text starts to
    // arrive; when a restore is still owed, its saved clipboard is the user's.
    self.haveSaved();
}

void TextInjector::pasteIncremental(const QString &text)
{
    TextInjector &self = instance();
    if (!self.m_sessionActive) {
        paste(text);
        return;
    }
    self.enqueue({ JobKind::Paste, text, false });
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
    return self.m_jobs.empty() && !self.m_saved && !self.m_saving && !self.m_sessionActive;
}

void TextInjector::enqueue(Job job)
{
    m_jobs.push_back(std::move(job));
    pump();
}

bool TextInjector::haveSaved()
{
    if (m_saved)
        return true;
    if (!m_saving) {
        m_saving = true;
        const quint64 ticket = ++m_saveTicket;
        Clipboard::shared().snapshotAsync([this, ticket](Clipboard::Snapshot snapshot) {
            if (ticket != m_saveTicket || !m_saving)
                return;
            m_saving = false;
            m_saved = std::move(snapshot);
            pump();
        });
    }
    return m_saved.has_value();
}

void TextInjector::dropSaved()
{
    m_saved.reset();
    m_saving = false;
    ++m_saveTicket;
}

bool TextInjector::waitFor(int ms)
{
    m_timer.start(qMax(1, ms));
    return false;
}

void TextInjector::pump()
{
    if (m_pumping)
        return;
    m_pumping = true;
    m_timer.stop();
    while (step()) { }
    m_pumping = false;
}

bool TextInjector::step()
{
    Clipboard &clipboard = Clipboard::shared();

    if (!m_jobs.empty()) {
        // The user's clipboard is still being read from its owner; taking the
        // clipboard now would end that owner's offer.
        if (m_saving)
            return false;
        if (m_jobs.front().kind == JobKind::Paste) {
            // The target reads the clipboard only after it has handled the
            // keystroke; replacing the text before that would paste the next
            // piece twice and lose this one.
            if (m_awaitingRead && !clipboard.ourTextRead() && m_keystrokeClock.elapsed() < pieceReadWaitMs)
                return waitFor(pollMs);
            if (KeySynthesizer::shared().userModifiersDown()) {
                if (!m_modifierWait.isValid())
                    m_modifierWait.start();
                if (m_modifierWait.elapsed() < modifierWaitMs)
                    return waitFor(pollMs);
                qWarning() << "[Talvona] paste: modifier keys still held; pasting anyway";
            }
            m_modifierWait.invalidate();
            if (!haveSaved())
                return false;
        }
        const Job job = m_jobs.front();
        m_jobs.pop_front();
        run(job);
        return true;
    }

    if (!m_restoreDue || m_sessionActive || m_saving)
        return false;
    if (!m_saved) {
        m_restoreDue = false;
        return false;
    }
    if (m_restoreClock.isValid() && m_restoreClock.elapsed() < restoreDelayMs)
        return waitFor(int(restoreDelayMs - m_restoreClock.elapsed()));
    // X11 hands the text over only when the target asks for it; until then the
    // clipboard must keep holding it.
    if (m_awaitingRead && !clipboard.ourTextRead() && m_keystrokeClock.elapsed() < readGraceMs)
        return waitFor(pollMs);
    m_restoreDue = false;
    restoreNow();
    return false;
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
            dropSaved();
            m_restoreDue = false;
        }
        break;
    }
}

void TextInjector::restoreNow()
{
    Clipboard &clipboard = Clipboard::shared();
    if (m_saved && m_ourTextOut) {
        if (clipboard.holdsOurText())
            clipboard.restore(*m_saved);
        else
            qInfo() << "[Talvona] paste: the clipboard changed since the paste; not restoring";
    }
    dropSaved();
    m_awaitingRead = false;
    m_ourTextOut = false;
}
