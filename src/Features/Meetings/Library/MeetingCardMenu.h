#pragma once

#include "Features/Meetings/Library/MeetingFolder.h"
#include "Features/Meetings/Model/MeetingRecord.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QMenu;
class QWidget;

// The context menu of a call card: "Отправить заново" or "Повторить загрузку"
// when they apply, the "Переместить в папку" submenu, and "Удалить".
namespace MeetingCardMenu {

struct Actions
{
    std::function<void(const QString &meetingId)> resubmit;
    std::function<void()> retryUpload;
    // Files the call into a folder, or takes it out of any with nothing.
    std::function<void(const QString &meetingId, std::optional<QString> folderId)> assign;
    // Opens the "Новая папка" dialog for this call.
    std::function<void(const QString &meetingId)> newFolderFor;
    std::function<void(const QString &meetingId)> requestDelete;
};

// `hasLocalAudio` is asked of the disk by the caller, once, as the menu opens.
QMenu *build(const MeetingRecord &record, bool hasLocalAudio, const QList<MeetingFolder> &folders,
    const Actions &actions, bool dark, QWidget *parent);

// The entries of a menu as text, submenus in brackets and separators as "—";
// what a test compares.
QString describe(const QMenu *menu);

} // namespace MeetingCardMenu
