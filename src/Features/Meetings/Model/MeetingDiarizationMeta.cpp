/*
 * Converts the backend's optional speaker-separation figures to and from JSON and judges from two
 * of them whether the separation is weak. toJson writes only the fields that are present, so an
 * absent figure stays absent after writing and reading back.
 */
#include "Features/Meetings/Model/MeetingDiarizationMeta.h"

#include "Features/Meetings/Model/MeetingJson.h"

bool MeetingDiarizationMeta::isLowQuality() const
{
    // An absent figure never counts against quality. For example, channels 1 gives true, and
    // channels 2 with confidence 0.55 gives true. Confidence of exactly 0.6, or neither figure
    // present, gives false.
    if (channels && *channels < 2)
        return true;
    return avgConfidence && *avgConfidence < 0.6;
}

MeetingDiarizationMeta MeetingDiarizationMeta::fromJson(const QJsonObject &o)
{
    MeetingDiarizationMeta m;
    m.channels = MeetingJson::optionalInt(o, QStringLiteral("channels"));
    m.avgConfidence = MeetingJson::optionalDouble(o, QStringLiteral("avgConfidence"));
    m.paragraphCount = MeetingJson::optionalInt(o, QStringLiteral("paragraphCount"));
    m.model = BackendJson::optionalString(o, QStringLiteral("model"));
    m.multichannel = BackendJson::optionalBool(o, QStringLiteral("multichannel"));
    m.audioDurationSec = MeetingJson::optionalDouble(o, QStringLiteral("audioDurationSec"));
    return m;
}

QJsonObject MeetingDiarizationMeta::toJson() const
{
    QJsonObject o;
    MeetingJson::put(o, QStringLiteral("channels"), channels);
    MeetingJson::put(o, QStringLiteral("avgConfidence"), avgConfidence);
    MeetingJson::put(o, QStringLiteral("paragraphCount"), paragraphCount);
    MeetingJson::put(o, QStringLiteral("model"), model);
    MeetingJson::put(o, QStringLiteral("multichannel"), multichannel);
    MeetingJson::put(o, QStringLiteral("audioDurationSec"), audioDurationSec);
    return o;
}
