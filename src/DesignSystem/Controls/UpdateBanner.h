#pragma once

#include <QWidget>
#include <functional>

class QLabel;
class TButton;

// The accent-tinted card offering a new version: update now or stay. It only
// draws and reports the choice; its owner decides when it shows. Texts are
// never cut: in a narrow banner the lines wrap and the buttons stack.
class UpdateBanner : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY darkChanged)
    Q_PROPERTY(QString version READ version WRITE setVersion)

public:
    UpdateBanner(bool dark, const QString &version, QWidget *parent = nullptr);

    bool dark() const { return m_dark; }
    void setDark(bool dark);
    QString version() const { return m_version; }
    void setVersion(const QString &version);

    // Called once per press of the matching button.
    std::function<void()> onUpdate;
    std::function<void()> onStay;

    QLabel *titleLabel() const { return m_title; }
    QLabel *subtitleLabel() const { return m_subtitle; }
    TButton *updateButton() const { return m_update; }
    TButton *stayButton() const { return m_stay; }
    QRect tileRect() const;

Q_SIGNALS:
    void darkChanged(bool dark);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void restyle();

    bool m_dark;
    QString m_version;
    QWidget *m_tile;
    QLabel *m_title;
    QLabel *m_subtitle;
    TButton *m_update;
    TButton *m_stay;
};
