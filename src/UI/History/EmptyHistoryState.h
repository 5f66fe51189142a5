#pragma once

#include <QWidget>

class QLabel;
class TKeyCap;

// What the history shows when no dictation passes the filter and search: the
// accent emblem, a title and how to start dictating.
class EmptyHistoryState : public QWidget
{
    Q_OBJECT

public:
    explicit EmptyHistoryState(bool dark, QWidget *parent = nullptr);

    bool dark() const { return m_dark; }
    void setDark(bool dark);

    QLabel *titleLabel() const { return m_title; }

private:
    void restyle();

    bool m_dark;
    QLabel *m_title;
    QLabel *m_before;
    TKeyCap *m_key;
    QLabel *m_after;
};
