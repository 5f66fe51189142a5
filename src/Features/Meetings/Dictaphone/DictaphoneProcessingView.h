#pragma once

#include "Features/Meetings/Dictaphone/DictaphoneCoordinator.h"
#include "Features/Meetings/Dictaphone/DictaphoneSheet.h"

#include <QStringList>

#include <functional>

class QVBoxLayout;
class TButton;

// The sheet after the stop: upload progress, the backend's processing stage,
// then the result (done, failed with the coordinator's message, or kept for
// a later upload), each with one closing button. The host pushes the phase.
class DictaphoneProcessingView : public DictaphoneSheet
{
    Q_OBJECT

public:
    struct Actions
    {
        // "Закрыть", "Открыть результат", "Понятно": the flow is over.
        std::function<void()> onDismiss;
        // Every button, after onDismiss for the three above.
        std::function<void()> onClose;
    };

    explicit DictaphoneProcessingView(Actions actions, QWidget *parent = nullptr);

    void setPhase(const DictaphoneCoordinator::Phase &phase);

    // The texts shown now, top to bottom, and the button.
    QStringList texts() const;
    TButton *button() const { return m_button; }
    // "determinate", "busy" or "" for the progress shown.
    QString progressKind() const;
    double barValue() const;

protected:
    void restyle() override;

private:
    class Bar;
    void rebuild();
    void clearBody();

    Actions m_actions;
    DictaphoneCoordinator::Phase m_phase;
    bool m_built = false;
    QVBoxLayout *m_body;
    QList<QWidget *> m_bodyWidgets;
    class QLabel *m_percent = nullptr;
    class QLabel *m_status = nullptr;
    Bar *m_bar = nullptr;
    class TSpinner *m_spinner = nullptr;
    TButton *m_button = nullptr;
};
