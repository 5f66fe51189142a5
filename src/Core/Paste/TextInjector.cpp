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

void TextInjector::prepare()
{
    TextInjector &self = instance();
    // A save under way or held is the user's clipboard already, unless our
    // text is out and its restore still owed: save again once it is back.
    if (self.m_saving || self.m_saved) {
        if (self.m_ourTextOut && self.m_restoreDue && !self.m_sessionActive && self.m_jobs.empty())
            self.m_prepareWanted = true;
        return;
    }
    if (self.m_sessionActive || !self.m_jobs.empty())
        return;
    self.startSaving(true);
}

void TextInjector::releasePrepared()
{
    TextInjector &self = instance();
    self.m_prepareWanted = false;
    if (self.m_savedAhead && self.m_jobs.empty() && !self.m_sessionActive && !self.m_ourTextOut)
        self.dropSaved();
}

bool TextInjector::isIdle()
{
    const TextInjector &self = instance();
    return self.m_jobs.empty() && !self.m_saved && !self.m_saving && !self.m_sessionActive && !self.m_prepareWanted;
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
    if (!m_saving)
        startSaving(false);
    return m_saved.has_value();
}

void TextInjector::startSaving(bool ahead)
{
    m_saving = true;
    m_savedAhead = ahead;
    const quint64 ticket = ++m_saveTicket;
    Clipboard::shared().snapshotAsync([this, ticket](Clipboard::Snapshot snapshot) {
        if (ticket != m_saveTicket || !m_saving)
            return;
        m_saving = false;
        m_saved = std::move(snapshot);
        pump();
    });
}

bool TextInjector::savedIsCurrent()
{
    // Once our text is out the saved clipboard is the one to put back; a
    // save made just now needs no check.
    if (!m_savedAhead || m_ourTextOut)
        return true;
    if (m_saving)
        return false;
    m_saving = true;
    const quint64 ticket = ++m_saveTicket;
    Clipboard::shared().snapshotIfChangedAsync(*m_saved, [this, ticket](std::optional<Clipboard::Snapshot> now) {
        if (ticket != m_saveTicket || !m_saving)
            return;
        m_saving = false;
        m_savedAhead = false;
        // The user copied something else meanwhile: that is what comes back.
        if (now)
            m_saved = std::move(*now);
        pump();
    });
    // A clipboard that answers at once has settled it already.
    return !m_saving && !m_savedAhead;
}

void TextInjector::dropSaved()
{
    m_saved.reset();
    m_saving = false;
    m_savedAhead = false;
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
            if (!haveSaved() || !savedIsCurrent())
                return false;
            m_prepareWanted = false;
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
    // A dictation started meanwhile: save the clipboard that is back now.
    if (m_prepareWanted && m_jobs.empty() && !m_sessionActive) {
        m_prepareWanted = false;
        startSaving(true);
    }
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
            if (m_prepareWanted) {
                m_prepareWanted = false;
                startSaving(true);
            }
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
