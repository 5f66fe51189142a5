#pragma once

#include "Features/Meetings/Prompts/MeetingSheetContent.h"

#include <functional>

class QLabel;
class TButton;
class TSpinner;

// Shown while call recording waits for system audio (the default output's
// monitor): what to do, the live state in a pill, the button that opens the
// sound settings or, once re-checks keep failing, the one that restarts the
// program. It reports the moment system audio becomes available.
class MeetingPermissionView : public MeetingSheetContent
{
    Q_OBJECT

public:
    // What the permission monitor knows.
    struct State
    {
        bool isGranted = false;
        bool didOpenSettings = false;
        bool needsRelaunch = false;
        bool operator==(const State &) const = default;
    };
    enum class Pill { granted, needsRelaunch, settingsOpened, notGranted };
    enum class Instructions { relaunch, waiting, steps };

    struct Callbacks
    {
        std::function<void()> onCancel;
        // Once for each change of isGranted to true, and once more when the
        // check made on showing finds it already granted.
        std::function<void()> onGranted;
        std::function<void()> onOpenSettings;
        std::function<void()> onRelaunch;
        // The first time the sheet is shown: time to check again.
        std::function<void()> onAppear;
    };

    MeetingPermissionView(State state, Callbacks callbacks, QWidget *parent = nullptr);

    State state() const { return m_state; }
    void setOnAppear(std::function<void()> onAppear) { m_cb.onAppear = std::move(onAppear); }
    void setState(const State &state);
    // The check made on showing has ended: a grant it found, or one that was
    // already there, moves the flow on.
    void appearCheckDone();

    static Pill pillFor(const State &state);
    static Instructions instructionsFor(const State &state);
    static QString pillText(Pill pill);
    static QStringList steps();

    Pill pill() const { return pillFor(m_state); }
    Instructions instructions() const { return instructionsFor(m_state); }
    QLabel *titleLabel() const { return m_title; }
    QLabel *subtitleLabel() const { return m_subtitle; }
    // The text shown for the relaunch and waiting instructions.
    QLabel *instructionsLabel() const { return m_text; }
    const QList<QLabel *> &stepLabels() const { return m_steps; }
    QWidget *stepsBox() const { return m_stepsBox; }
    QLabel *pillLabel() const { return m_pillLabel; }
    QWidget *pillBox() const { return m_pill; }
    TSpinner *spinner() const { return m_spinner; }
    TButton *cancelButton() const { return m_cancel; }
    TButton *primaryButton() const { return m_primary; }

protected:
    void showEvent(QShowEvent *event) override;
    void restyle() override;

private:
    void sync();
    void reportGrant();

    State m_state;
    Callbacks m_cb;
    bool m_appeared = false;
    // A grant already reported; cleared when the grant goes away.
    bool m_grantReported = false;
    QLabel *m_title;
    QLabel *m_subtitle;
    QLabel *m_text;
    QWidget *m_stepsBox;
    QList<QLabel *> m_steps;
    QWidget *m_pill;
    QWidget *m_dot;
    TSpinner *m_spinner;
    QLabel *m_pillLabel;
    TButton *m_cancel;
    TButton *m_primary;
};
