#pragma once

#include "Platform/Windows/Clipboard.h"

#include <QPointer>

#include <memory>

class QMimeData;

// The clipboard through QClipboard (the CLIPBOARD selection on X11). Qt keeps
// its X11 timestamp current from the XFixes notices of other owners, so taking
// the clipboard after another program copied succeeds.
class QtClipboard : public Clipboard
{
public:
    Snapshot snapshot() override;
    void setText(const QString &text) override;
    bool holdsOurText() const override;
    bool ourTextRead() const override;
    void restore(const Snapshot &snapshot) override;

private:
    QPointer<QMimeData> m_ours;
    std::shared_ptr<bool> m_oursRead;
};
