#pragma once

#include <QWidget>

#include <functional>

class TButton;

// The offer to record a detected call. A plain stand-in until the call
// prompts are built: the application's name and one button per choice.
class CallDetectionBannerView : public QWidget
{
    Q_OBJECT

public:
    CallDetectionBannerView(const QString &appName, bool highConfidence, std::function<void()> onRecord,
        std::function<void()> onDismiss, std::function<void()> onMute, QWidget *parent = nullptr);

    TButton *recordButton() const { return m_record; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TButton *m_record;
    TButton *m_dismiss;
    TButton *m_mute;
};
