#pragma once

#include <QWidget>

#include <functional>

class QAbstractButton;
class QLabel;
class TAnimatedValue;

// The offer to record a detected call: a microphone tile, the call
// application's name ("Идёт созвон в …", or "Похоже, идёт звонок" for a
// browser in front), the question, a link to stop offering for that
// application, and the "Записать" and "Скрыть" buttons. Fades and slides in
// when first shown. Follows the desktop's light or dark appearance.
class CallDetectionBannerView : public QWidget
{
    Q_OBJECT

public:
    CallDetectionBannerView(const QString &appName, bool highConfidence, std::function<void()> onRecord,
        std::function<void()> onDismiss, std::function<void()> onMute, QWidget *parent = nullptr);

    bool dark() const { return m_dark; }
    void setDark(bool dark);

    QLabel *titleLabel() const { return m_title; }
    QLabel *subtitleLabel() const { return m_subtitle; }
    QAbstractButton *muteButton() const { return m_mute; }
    QAbstractButton *recordButton() const { return m_record; }
    QAbstractButton *dismissButton() const { return m_dismiss; }
    // The title as drawn: on one line, cut short with "…" when too long.
    QString shownTitle() const;
    // The card inside the shadow margin.
    QRect cardRect() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void placeCard();

    bool m_dark;
    QWidget *m_card;
    QWidget *m_tile;
    QLabel *m_title;
    QLabel *m_subtitle;
    QAbstractButton *m_mute;
    QAbstractButton *m_record;
    QAbstractButton *m_dismiss;
    TAnimatedValue *m_shown;
};
