#pragma once

#include "Features/Meetings/Prompts/MeetingProfileChoice.h"
#include "Features/Meetings/Prompts/MeetingSheetContent.h"

#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// Where the results of a call recording go: one row per destination profile,
// the preselected one highlighted; a click moves the highlight, "Начать запись"
// (Return) hands the highlighted id on, "Отмена" (Escape) cancels. The sheet
// stores nothing and does not check the id against the list.
class MeetingProfilePickerView : public MeetingSheetContent
{
    Q_OBJECT

public:
    MeetingProfilePickerView(MeetingProfileChoices profiles, std::optional<QString> preselectedId,
        std::function<void(std::optional<QString>)> onStart, std::function<void()> onCancel, QWidget *parent = nullptr);

    // A new list keeps the highlighted id, even one no longer listed.
    void setProfiles(const MeetingProfileChoices &profiles);
    const MeetingProfileChoices &profiles() const { return m_profiles; }
    std::optional<QString> selectedId() const { return m_selectedId; }

    void escape() override;

    QLabel *titleLabel() const { return m_title; }
    QLabel *subtitleLabel() const { return m_subtitle; }
    QScrollArea *list() const { return m_scroll; }
    // In list order.
    QList<QAbstractButton *> rows() const;
    // Whether a row shows the highlight and the check mark.
    static bool rowSelected(QAbstractButton *row);
    // The "по умолчанию" tag of a row, or null.
    static QLabel *rowDefaultTag(QAbstractButton *row);
    static QLabel *rowName(QAbstractButton *row);
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *startButton() const { return m_start; }

protected:
    void restyle() override;

private:
    void rebuildRows();
    void select(const QString &id);
    void start();
    void syncRows();

    MeetingProfileChoices m_profiles;
    std::optional<QString> m_selectedId;
    std::function<void(std::optional<QString>)> m_onStart;
    std::function<void()> m_onCancel;
    QLabel *m_title;
    QLabel *m_subtitle;
    QScrollArea *m_scroll;
    QWidget *m_rowsBox;
    QVBoxLayout *m_rowsLayout;
    QPushButton *m_cancel;
    QPushButton *m_start;
};
