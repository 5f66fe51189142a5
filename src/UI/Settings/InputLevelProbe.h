#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

// The microphones the sound server offers and the live level of one of
// them, for the recording page. Everything that talks to the sound server
// runs on a worker thread; results come back on the main thread, and the
// level is sampled from there. Destroying the probe stops its stream off the
// main thread.
class InputLevelProbe : public QObject
{
    Q_OBJECT

public:
    using Inputs = QList<QPair<QString, QString>>; // (unique id, name)

    explicit InputLevelProbe(QObject *parent = nullptr);
    ~InputLevelProbe() override;

    // Lists the inputs (monitors of outputs left out) and calls `done` on
    // the main thread, unless the probe is gone by then.
    void loadInputs(std::function<void(const Inputs &)> done);
    // Measures the input with this unique id ("" for the default input);
    // a previous measurement stops.
    void listen(const QString &uniqueId);
    void stop();
    // 0 to 1; 0 while nothing is measured.
    float level() const;

Q_SIGNALS:
    // About 20 times a second while measuring.
    void levelChanged(float level);

private:
    struct Listening;
    std::shared_ptr<Listening> m_current;
    QTimer m_tick;
};
