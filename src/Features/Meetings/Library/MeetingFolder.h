#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// One local folder of call recordings. A meeting belongs to it through the
// record's folderId; the folder itself lives only in "folders.json".
struct MeetingFolder
{
    // Upper-case UUID text, given at creation and never changed.
    QString id;
    // Stored trimmed; never empty when made by the store.
    QString name;
    // A hue from 0 to 1; kept and written back as it was read.
    std::optional<double> colorHint;
    qint64 sortOrder = 0;

    // Throws DecodingError when id, name or sortOrder is missing or of the wrong type.
    static MeetingFolder fromJson(const QJsonObject &o);
    // colorHint is left out when absent.
    QJsonObject toJson() const;

    bool operator==(const MeetingFolder &) const = default;
};
