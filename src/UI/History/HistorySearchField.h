#pragma once

#include <QWidget>

class QLineEdit;

// The history's search box: a magnifier and a borderless text field on a
// rounded input background. Every keystroke is reported; nothing is trimmed.
class HistorySearchField : public QWidget
{
    Q_OBJECT

public:
    explicit HistorySearchField(bool dark, QWidget *parent = nullptr);

    QString text() const;
    QLineEdit *lineEdit() const { return m_edit; }
    void setDark(bool dark);

    // The narrowest the field may become, and its natural width.
    int minimumWidthHint() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void textChanged(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void restyle();

    bool m_dark;
    QLineEdit *m_edit;
};
