#pragma once

#include "Features/Meetings/Model/MeetingRecord.h"

#include <QAbstractListModel>
#include <QColor>

// The utterances of a transcript, one row each, in spoken order. Names,
// colours and times are worked out when a row is asked for, never stored,
// so a renamed speaker shows at once everywhere.
class MeetingDialogueModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role { TimeRole = Qt::UserRole + 1, NameRole, ColorRole, TextRole };

    explicit MeetingDialogueModel(QObject *parent = nullptr);

    // Takes the record's transcript and names; rows are reset only when the
    // utterances themselves changed, otherwise they are only redrawn.
    void setRecord(const MeetingRecord &record, const QColor &accent);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &, const QVariant &, int) override { return false; }

    // "[m:ss] Name: text" of the given rows, a blank line between them.
    QString copyText(const QModelIndexList &rows) const;

private:
    MeetingRecord m_record;
    QColor m_accent;
};
