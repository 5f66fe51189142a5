#pragma once

#include <QWidget>
#include <optional>

class QLabel;

// A page heading: an optional small upper-case eyebrow above a large title,
// with 18 points of space below.
class TH1 : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY darkChanged)

public:
    TH1(const QString &title, const std::optional<QString> &eyebrow, bool dark, QWidget *parent = nullptr);

    bool dark() const { return m_dark; }
    void setDark(bool dark);

    QLabel *titleLabel() const { return m_title; }
    // Null when there is no eyebrow (an empty one still has its line).
    QLabel *eyebrowLabel() const { return m_eyebrow; }

Q_SIGNALS:
    void darkChanged(bool dark);

private:
    void restyle();

    bool m_dark;
    QLabel *m_title;
    QLabel *m_eyebrow = nullptr;
};
