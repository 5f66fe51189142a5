#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

// The small dialog that asks for a folder name: a title, an optional message,
// a field with the placeholder "Название", the confirm button and "Отмена".
// Modal on its window only; it reports the text through `confirmed` and is
// deleted when it closes.
class FolderNameDialog : public QDialog
{
    Q_OBJECT

public:
    FolderNameDialog(const QString &title, const QString &message, const QString &confirmTitle,
        const QString &initialText, bool dark, QWidget *parent);

    QLineEdit *field() const { return m_field; }
    QPushButton *confirmButton() const { return m_confirm; }
    QPushButton *cancelButton() const { return m_cancel; }

Q_SIGNALS:
    void confirmed(const QString &text);

private:
    QLineEdit *m_field;
    QPushButton *m_confirm;
    QPushButton *m_cancel;
};
