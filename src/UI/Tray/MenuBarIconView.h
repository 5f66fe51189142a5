#pragma once

#include "Features/Meetings/Capture/MeetingCoordinator.h"
#include "Features/Meetings/Dictaphone/DictaphoneCoordinator.h"
#include "Services/Dictation/PipelineCoordinator.h"
#include "UI/Tray/MenuBarIconFrame.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QList>
#include <QObject>
#include <QTimer>

#include <functional>

// The tray icon: the brand mark whose bars and glow show what the program is
// doing, with the error, recording and update badges. It is redrawn into
// icon() whenever its inputs change, and on a frame timer only while the bars
// move (the travelling wave, or bars easing to new heights); at rest no timer
// runs. The wave's phase is quantised, so its frames repeat: they, and the
// resting looks, are kept and handed out again instead of new icons. Main
// thread only.
class MenuBarIconView : public QObject
{
    Q_OBJECT

public:
    enum class Mode { idle, recording, processing, error };
    // What the dictation pipeline is doing, as far as the icon cares.
    enum class Dictation { idle, recording, processing, error };

    // The look of a pipeline state; the streaming states count as their
    // plain counterparts.
    static Dictation dictationOf(const PipelineCoordinator::State &state);

    // Follows the two recording coordinators and the update service; the
    // dictation state and levels are pushed in by the owner.
    explicit MenuBarIconView(QObject *parent = nullptr);

    void setMeetingPhase(MeetingCoordinator::Phase::Kind phase);
    void setDictaphonePhase(DictaphoneCoordinator::Phase::Kind phase);
    void setDictation(Dictation dictation);
    // Microphone levels from 0 to 1, oldest first.
    void setLevels(const QList<float> &levels);
    void setUpdateAvailable(bool available);

    Mode mode() const;
    // The wave runs: processing, or a call or dictaphone recording.
    bool isAnimated() const;

    static const QList<qreal> &baseHeights();
    // The travelling wave at t seconds since 1 January 2001 UTC.
    static QList<qreal> waveHeights(double t);
    // The live level of a dictation: the newest seven levels, padded with
    // silence on the left.
    static QList<qreal> levelHeights(const QList<float> &levels);

    // The heights drawn now.
    QList<qreal> displayedHeights() const { return m_shown; }
    // What is drawn now.
    MenuBarIconFrame currentFrame() const;
    // The square canvas of the icon at a device pixel ratio.
    QImage render(qreal devicePixelRatio) const { return currentFrame().render(devicePixelRatio); }
    QIcon icon() const { return m_icon; }
    bool frameTimerActive() const { return m_frameTimer.isActive(); }
    // How many times the icon changed.
    int redraws() const { return m_redraws; }
    // How many frames are kept for reuse.
    int keptFrames() const { return int(m_kept.size()); }

    // Seconds since 1 January 2001 UTC; the wall clock unless a test sets it.
    void setWaveClock(std::function<double()> clock);

Q_SIGNALS:
    void iconChanged();

private:
    void inputsChanged();
    void frame();
    QList<qreal> restingHeights() const;
    void redraw();

    MeetingCoordinator::Phase::Kind m_meeting = MeetingCoordinator::Phase::Kind::idle;
    DictaphoneCoordinator::Phase::Kind m_dictaphone = DictaphoneCoordinator::Phase::Kind::idle;
    Dictation m_dictation = Dictation::idle;
    QList<float> m_levels;
    bool m_updateAvailable = false;

    QList<qreal> m_shown;
    QList<qreal> m_easeFrom;
    QList<qreal> m_easeTo;
    QElapsedTimer m_easeClock;
    bool m_easing = false;

    QTimer m_frameTimer;
    std::function<double()> m_waveClock;
    QIcon m_icon;
    QByteArray m_iconKey;
    QHash<QByteArray, QIcon> m_kept;
    int m_redraws = 0;
};
