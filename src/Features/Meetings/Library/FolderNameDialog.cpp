/*
 * Lays out a one-column dialog: a heading, an optional wrapped message, a line edit holding
 * initialText, and a button box with Отмена and the confirm button. Confirming reads the field,
 * closes the dialog and then emits confirmed with the text unchanged, untrimmed. Rejecting closes
 * the dialog without the signal.
 */
#include "Features/Meetings/Library/FolderNameDialog.h"

#include "DesignSystem/Theme/TFont.h"
#include "DesignSystem/Theme/TTheme.h"
#include "Features/Meetings/Library/LibraryChrome.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

FolderNameDialog::FolderNameDialog(const QString &title, const QString &message, const QString &confirmTitle,
    const QString &initialText, bool dark, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("folderNameDialog"));
    setWindowTitle(title);
    setWindowModality(Qt::WindowModal);
    // Both accept and reject close the dialog, and Qt then deletes it, so callers cannot keep
    // using the pointer afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    LibraryChrome::styleDialog(this, dark);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 16);
    column->setSpacing(10);
    auto *heading = new QLabel(title, this);
    // Plain text, so a folder name in the title is never read as markup.
    heading->setTextFormat(Qt::PlainText);
    heading->setFont(TFont::display(14, QFont::DemiBold));
    column->addWidget(heading);
    if (!message.isEmpty()) {
        auto *text = new QLabel(message, this);
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        text->setFont(TFont::display(12, QFont::Normal));
        QPalette pal = text->palette();
        pal.setColor(QPalette::WindowText, TTheme(dark).textMuted());
        text->setPalette(pal);
        column->addWidget(text);
    }
    m_field = new QLineEdit(initialText, this);
    m_field->setPlaceholderText(QStringLiteral("Название"));
    m_field->setFont(TFont::display(13, QFont::Normal));
    m_field->setMinimumWidth(300);
    column->addWidget(m_field);

    auto *buttons = new QDialogButtonBox(this);
    m_cancel = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    m_confirm = buttons->addButton(confirmTitle, QDialogButtonBox::AcceptRole);
    // As the default button, Enter in the field triggers confirm.
    m_confirm->setDefault(true);
    column->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        // The text is taken first, then the dialog closes, then the signal goes out. Deletion on
        // close is deferred, so the object still exists when it emits.
        const QString text = m_field->text();
        accept();
        Q_EMIT confirmed(text);
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}
