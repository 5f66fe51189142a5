/*
 * Builds the styled context menu of one card. It holds an optional primary entry chosen from the
 * record, a submenu for filing the call, and a delete entry. Each entry calls its callback in
 * Actions with values captured when the menu is built, and does nothing when that callback is
 * empty. The menu is the context of every connection, so they end with it. describe flattens a
 * built menu into one line of text, marking entries with the "current" property set by build.
 */
#include "Features/Meetings/Library/MeetingCardMenu.h"

#include "DesignSystem/Theme/TTheme.h"
#include "Features/Meetings/Library/LibraryChrome.h"
#include "Features/Meetings/Library/MeetingLibraryFormat.h"

#include <QMenu>

namespace MeetingCardMenu {

QMenu *build(const MeetingRecord &record, bool hasLocalAudio, const QList<MeetingFolder> &folders,
    const Actions &actions, bool dark, QWidget *parent)
{
    const TTheme t(dark);
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("cardMenu"));
    LibraryChrome::styleMenu(menu, dark);
    // A copy of the id, which every lambda below captures by value, so the entries do not refer to
    // the caller's record.
    const QString id = record.meetingId;

    using MeetingLibraryFormat::CardPrimaryAction;
    // At most one primary entry. Either one is followed by a separator, and `none` adds nothing.
    switch (MeetingLibraryFormat::primaryAction(record, hasLocalAudio)) {
    case CardPrimaryAction::resubmit: {
        QAction *a
            = menu->addAction(LibraryChrome::menuIcon(TIcon::arrow, t.text()), QStringLiteral("Отправить заново"));
        // The meeting id is passed to resubmit. retryUpload below takes no argument.
        QObject::connect(a, &QAction::triggered, menu, [actions, id] {
            if (actions.resubmit)
                actions.resubmit(id);
        });
        menu->addSeparator();
        break;
    }
    case CardPrimaryAction::retryUpload: {
        QAction *a
            = menu->addAction(LibraryChrome::menuIcon(TIcon::arrow, t.text()), QStringLiteral("Повторить загрузку"));
        QObject::connect(a, &QAction::triggered, menu, [actions] {
            if (actions.retryUpload)
                actions.retryUpload();
        });
        menu->addSeparator();
        break;
    }
    case CardPrimaryAction::none:
        break;
    }

    QMenu *move = menu->addMenu(QStringLiteral("Переместить в папку"));
    move->setObjectName(QStringLiteral("moveToFolderMenu"));
    LibraryChrome::styleMenu(move, dark);
    for (const MeetingFolder &folder : folders) {
        // literalMenuText keeps an "&" in a folder name from becoming a shortcut mark, and
        // shortens long names.
        QAction *a = move->addAction(LibraryChrome::literalMenuText(folder.name));
        // The folder the call is already in gets a check icon and the "current" property, which
        // describe shows as "✓ ".
        if (record.folderId == folder.id) {
            a->setIcon(LibraryChrome::menuIcon(TIcon::check, t.text()));
            a->setProperty("current", true);
        }
        // A copy for each entry, so each action files the call into its own folder.
        const QString folderId = folder.id;
        QObject::connect(a, &QAction::triggered, menu, [actions, id, folderId] {
            if (actions.assign)
                actions.assign(id, folderId);
        });
    }
    // The separator only appears when there are folder entries above it.
    if (!folders.isEmpty())
        move->addSeparator();
    // "Убрать из папки" is offered only when the call is filed. It assigns std::nullopt.
    if (record.folderId) {
        QAction *a = move->addAction(QStringLiteral("Убрать из папки"));
        QObject::connect(a, &QAction::triggered, menu, [actions, id] {
            if (actions.assign)
                actions.assign(id, std::nullopt);
        });
    }
    // The new-folder entry is always present, even when there are no folders.
    QAction *newFolder = move->addAction(QStringLiteral("Новая папка…"));
    QObject::connect(newFolder, &QAction::triggered, menu, [actions, id] {
        if (actions.newFolderFor)
            actions.newFolderFor(id);
    });

    menu->addSeparator();
    QAction *remove = menu->addAction(LibraryChrome::menuIcon(TIcon::trash, t.red()), QStringLiteral("Удалить"));
    // The object names "cardMenu", "moveToFolderMenu" and "deleteAction" let code find these
    // entries by name.
    remove->setObjectName(QStringLiteral("deleteAction"));
    QObject::connect(remove, &QAction::triggered, menu, [actions, id] {
        if (actions.requestDelete)
            actions.requestDelete(id);
    });
    return menu;
}

QString describe(const QMenu *menu)
{
    QStringList parts;
    for (QAction *a : menu->actions()) {
        if (a->isSeparator()) {
            // A submenu is written as its title followed by its entries in brackets, described
            // recursively, e.g. "Переместить в папку [A | — | Новая папка…]".
            parts << QStringLiteral("—");
        } else if (a->menu()) {
            parts << a->text() + QStringLiteral(" [") + describe(a->menu()) + QStringLiteral("]");
        } else {
            QString text = a->text();
            // Turns the doubled "&&" of a literal entry back into one "&", so the text compared is
            // the name as shown.
            text.replace(QStringLiteral("&&"), QStringLiteral("&"));
            parts << (a->property("current").toBool() ? QStringLiteral("✓ ") + text : text);
        }
    }
    return parts.join(QStringLiteral(" | "));
}

} // namespace MeetingCardMenu
