#pragma once

#include <QAbstractButton>
#include <functional>

class TSpinner;

// The pill button that starts an action with an integrated service: its mark
// and a title. While loading, a spinner takes the mark's place and clicks do
// nothing; prominent draws an accent border. The caller owns both flags.
class TBrandButton : public QAbstractButton
{
    Q_OBJECT
    Q_PROPERTY(QString title READ title WRITE setTitle)
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY darkChanged)
    Q_PROPERTY(bool loading READ loading WRITE setLoading NOTIFY loadingChanged)
    Q_PROPERTY(bool prominent READ prominent WRITE setProminent)

public:
    struct Options
    {
        QString title;
        bool dark = false;
        bool loading = false;
        bool prominent = false;
        std::function<void()> action;
    };

    QString title() const { return m_opt.title; }
    void setTitle(const QString &title);
    bool dark() const { return m_opt.dark; }
    void setDark(bool dark);
    bool loading() const { return m_opt.loading; }
    void setLoading(bool loading);
    bool prominent() const { return m_opt.prominent; }
    void setProminent(bool prominent);
    // Enabled as inherited and not loading.
    bool acceptsClicks() const { return isEnabled() && !m_opt.loading; }

    // Called on each click while the button accepts clicks.
    std::function<void()> action;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void darkChanged(bool dark);
    void loadingChanged(bool loading);

protected:
    TBrandButton(Options options, QWidget *parent);

    // The service's mark in the square of side s at origin.
    virtual void paintMark(QPainter &painter, QPointF origin, qreal s) const = 0;

    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeSpinner();

    Options m_opt;
    TSpinner *m_spinner;
};
