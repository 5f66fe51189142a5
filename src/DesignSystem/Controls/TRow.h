#pragma once

#include <QPointer>
#include <QWidget>
#include <optional>

class QLabel;
class QHBoxLayout;

// One settings row: a title (and an optional hint below it) on the left, a
// control on the right. It takes all the width it is offered.
class TRow : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY darkChanged)

public:
    TRow(const QString &title, const std::optional<QString> &hint, bool dark, QWidget *content = nullptr,
        QWidget *parent = nullptr);

    QWidget *content() const { return m_content; }
    // The row takes ownership; a previous content is deleted.
    void setContent(QWidget *content);
    void setTitle(const QString &title);
    void setHint(const std::optional<QString> &hint);
    bool dark() const { return m_dark; }
    void setDark(bool dark);

    QLabel *titleLabel() const { return m_title; }
    QLabel *hintLabel() const { return m_hint; }

Q_SIGNALS:
    void darkChanged(bool dark);

private:
    void restyle();

    bool m_dark;
    QLabel *m_title;
    QLabel *m_hint;
    QHBoxLayout *m_row;
    QPointer<QWidget> m_content;
};
