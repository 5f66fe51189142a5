#pragma once

#include <QList>
#include <QObject>

class AudioRecorder;
class QVariantAnimation;
class QWidget;

// The level window a drawing paints from. Each new window eases out from what
// is on screen over a tenth of a second; while its widget is hidden (or
// animations are off) it jumps, so no animation ever runs unseen. Main thread.
class LevelTween : public QObject
{
    Q_OBJECT

public:
    explicit LevelTween(QWidget *owner);

    // Follows the recorder's published levels from now on (null: stops following).
    void follow(AudioRecorder *recorder);
    void setLevels(const QList<float> &levels);
    // The window as it stands at this frame.
    QList<float> current() const;
    QList<float> target() const { return m_to; }
    bool isAnimating() const;
    // Ends a running ease at its target (the widget went out of sight).
    void settle();

Q_SIGNALS:
    // current() may have moved (a new window, or a step of the ease).
    void changed();

private:
    QWidget *m_owner;
    QList<float> m_from;
    QList<float> m_to;
    qreal m_progress = 1;
    QVariantAnimation *m_ease;
    QMetaObject::Connection m_source;
};
