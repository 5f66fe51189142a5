/*
 * Exposes the transcript segments of a held MeetingRecord as list rows and derives the time label,
 * display name, colour and accessible text on each data call from the current record and accent.
 * setRecord compares the old and new segments, speaker names and speakers to choose between doing
 * nothing, resetting the model, or emitting dataChanged over every row. copyText turns a selection
 * into clipboard text in spoken order.
 */
#include "Features/Meetings/Library/Detail/MeetingDialogueModel.h"

#include "Features/Meetings/Library/Detail/MeetingDetailTexts.h"

#include <algorithm>

MeetingDialogueModel::MeetingDialogueModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

void MeetingDialogueModel::setRecord(const MeetingRecord &record, const QColor &accent)
{
    const QList<MeetingSegment> empty;
    // An empty list stands in for a missing transcript, so records with and without one compare as
    // row lists.
    const QList<MeetingSegment> &before = m_record.transcript ? m_record.transcript->segments : empty;
    const QList<MeetingSegment> &after = record.transcript ? record.transcript->segments : empty;
    const bool sameRows = before == after;
    // The look also depends on the accent, the custom names and the transcript's speakers, because
    // name and colour are derived from them.
    const bool sameLook = sameRows && m_accent == accent && m_record.speakerNames == record.speakerNames
        && (m_record.transcript ? m_record.transcript->speakers : QList<MeetingSpeaker>())
            == (record.transcript ? record.transcript->speakers : QList<MeetingSpeaker>());
    if (sameLook)
        return;
    // A change in the utterances resets the model, so views drop their rows and the delegate's
    // cached heights no longer match.
    if (!sameRows) {
        beginResetModel();
        m_record = record;
        m_accent = accent;
        endResetModel();
        return;
    }
    m_record = record;
    m_accent = accent;
    // Same rows, new look: one dataChanged over all rows repaints names and colours while keeping
    // selection and scroll. With zero rows, index(-1) would be invalid, so nothing is emitted.
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0), index(rowCount() - 1));
}

int MeetingDialogueModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !m_record.transcript)
        return 0;
    return int(m_record.transcript->segments.size());
}

QVariant MeetingDialogueModel::data(const QModelIndex &index, int role) const
{
    // Rows past the end, for example from an index kept across a reset, give an empty QVariant.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const MeetingSegment &s = m_record.transcript->segments.at(index.row());
    switch (role) {
    case TimeRole:
        // The start time formatted by MeetingDetailTexts, wrapped in square brackets.
        return QString(u'[' + MeetingDetailTexts::formatTime(s.startSeconds) + u']');
    case NameRole:
        return m_record.displayName(s.speakerId);
    case ColorRole:
        return MeetingDetailTexts::speakerColor(m_record, s.speakerId, m_accent);
    case TextRole:
    case Qt::DisplayRole:
    case Qt::EditRole:
        return s.text;
    case Qt::AccessibleTextRole:
        return m_record.displayName(s.speakerId) + QStringLiteral(": ") + s.text;
    default:
        return {};
    }
}

Qt::ItemFlags MeetingDialogueModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Editable only so that a double click opens the read-only text for selecting words.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

QString MeetingDialogueModel::copyText(const QModelIndexList &rows) const
{
    // Only valid rows within range are kept. They are sorted and deduplicated, so the selection
    // order and repeated indexes do not matter. An empty list gives an empty string.
    QList<int> order;
    for (const QModelIndex &i : rows) {
        if (i.isValid() && i.row() < rowCount())
            order.append(i.row());
    }
    std::sort(order.begin(), order.end());
    order.erase(std::unique(order.begin(), order.end()), order.end());
    QStringList lines;
    for (int row : order) {
        const MeetingSegment &s = m_record.transcript->segments.at(row);
        lines << u'[' + MeetingDetailTexts::formatTime(s.startSeconds) + QStringLiteral("] ")
                + m_record.displayName(s.speakerId) + QStringLiteral(": ") + s.text;
    }
    return lines.join(QStringLiteral("\n\n"));
}
