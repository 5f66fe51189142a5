#pragma once

#include <QLinearGradient>
#include <QRectF>
#include <QString>

#include <optional>

// The short tag naming the application a dictation went into, and its badge
// fill. Every tag shares one fill: the current accent fading to 0.78.
struct TagStyle
{
    QString name;

    // The fill from the top-leading to the bottom-trailing corner of rect,
    // in the accent chosen when it is called.
    QLinearGradient gradient(const QRectF &rect) const;

    bool operator==(const TagStyle &) const = default;
};

// The tag for a stored bundle identifier: the first of a fixed list of texts
// contained in the lower-cased identifier decides; "Talvona" otherwise.
TagStyle tagForBundle(const std::optional<QString> &bundleId);
