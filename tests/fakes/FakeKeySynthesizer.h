#pragma once

#include "Platform/Input/KeySynthesizer.h"

#include <QStringList>

#include <functional>

// Keystrokes for tests: logs "key:ctrl+v" (or "key:ctrl+shift+v" while the
// focused window is said to be a terminal) into the call log.
class FakeKeySynthesizer : public KeySynthesizer
{
public:
    explicit FakeKeySynthesizer(QStringList *log = nullptr);

    QString unavailableReason() override { return QString(); }
    bool userModifiersDown() override { return m_modifiersDown; }
    void sendPaste() override;

    void setModifiersDown(bool down) { m_modifiersDown = down; }
    void setFocusedTerminal(bool terminal) { m_terminal = terminal; }
    // Runs after each logged keystroke (e.g. to play the target reading the clipboard).
    std::function<void()> onPaste;

    int pasteCount() const { return m_pastes; }
    QString calls() const { return m_log->join(QLatin1Char(';')); }

private:
    QStringList m_ownLog;
    QStringList *m_log;
    bool m_modifiersDown = false;
    bool m_terminal = false;
    int m_pastes = 0;
};
