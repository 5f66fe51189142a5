#pragma once

#include "Platform/Clipboard.h"

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <vector>

class QMimeData;
class QWindow;

// The clipboard through QClipboard (the CLIPBOARD selection on X11).
//
// On X11 Qt takes the selection with the time of the last X event it saw; a
// program that has had no events since another one copied would fail to take
// it. prepare() therefore first makes the server send Qt a fresh timestamp
// (a property change on a hidden window) and reports ready once Qt has seen it.
class QtClipboard : public QObject, public Clipboard, public QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    QtClipboard();
    ~QtClipboard() override;

    Snapshot snapshot() override;
    void prepare(std::function<void()> ready) override;
    void setText(const QString &text) override;
    bool holdsOurText() const override;
    bool ourTextRead() const override;
    void restore(const Snapshot &snapshot) override;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    void finishPrepare();

    QPointer<QMimeData> m_ours;
    std::shared_ptr<bool> m_oursRead;

    bool m_onX11 = false;
    std::unique_ptr<QWindow> m_timeWindow;
    unsigned long m_timeAtom = 0;
    std::vector<std::function<void()>> m_waiting;
    QTimer m_prepareTimeout;
};
