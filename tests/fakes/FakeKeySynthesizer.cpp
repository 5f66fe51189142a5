/*
 * Counts paste keystrokes and logs each one into a shared or private list, choosing the terminal
 * shortcut when told.
 */
#include "FakeKeySynthesizer.h"

FakeKeySynthesizer::FakeKeySynthesizer(QStringList *log)
    : m_log(log ? log : &m_ownLog)
{
}

void FakeKeySynthesizer::sendPaste()
{
    ++m_pastes;
    m_log->append(m_terminal ? QStringLiteral("key:ctrl+shift+v") : QStringLiteral("key:ctrl+v"));
    if (onPaste)
        onPaste();
}
