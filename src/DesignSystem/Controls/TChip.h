#pragma once

#include <QColor>
#include <QWidget>
#include <optional>

// A small status capsule: a coloured dot (green for good, red for bad, else
// the tint or the accent) and a label in the theme's text colour.
class TChip : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString label READ label WRITE setLabel)
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY darkChanged)

public:
    TChip(const QString &label, bool dark, std::optional<bool> ok = std::nullopt,
        std::optional<QColor> tint = std::nullopt, QWidget *parent = nullptr);

    QString label() const { return m_label; }
    void setLabel(const QString &label);
    bool dark() const { return m_dark; }
    void setDark(bool dark);
    std::optional<bool> ok() const { return m_ok; }

    QColor dotColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void darkChanged(bool dark);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
    bool m_dark;
    std::optional<bool> m_ok;
    std::optional<QColor> m_tint;
};
