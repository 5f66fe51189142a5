#pragma once

#include "Features/Meetings/Library/CallListSelection.h"
#include "Features/Meetings/Library/MeetingFolder.h"

#include <QList>
#include <QWidget>

class FolderChip;
class QHBoxLayout;
class QScrollArea;

// The row of folder chips above the call list: "Все", one chip per folder,
// "Без папки" when a folder exists, and the new-folder chip. It scrolls
// sideways (with the wheel too) and shows no scroll bar. A right click on a
// folder chip offers "Переименовать" and "Удалить папку".
class FolderBar : public QWidget
{
    Q_OBJECT

public:
    explicit FolderBar(bool dark, QWidget *parent = nullptr);

    void setState(const QList<MeetingFolder> &folders, const CallListSelection::ChipCounts &counts,
        const CallListSelection::FolderFilter &filter);
    void setDark(bool dark);

    // Left to right, the new-folder chip last.
    QList<FolderChip *> chips() const { return m_chips; }
    // The folder of a folder chip; nothing for the other chips.
    std::optional<MeetingFolder> folderOf(const FolderChip *chip) const;
    // The menu a right click on that folder chip opens (the caller owns it).
    class QMenu *buildFolderMenu(const MeetingFolder &folder, QWidget *parent);

Q_SIGNALS:
    void filterChosen(const CallListSelection::FolderFilter &filter);
    void newFolderRequested();
    void renameRequested(const MeetingFolder &folder);
    void deleteRequested(const MeetingFolder &folder);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool m_dark;
    QScrollArea *m_scroll;
    QWidget *m_row;
    QHBoxLayout *m_rowLayout;
    QList<FolderChip *> m_chips;
    QList<MeetingFolder> m_folders;
};
