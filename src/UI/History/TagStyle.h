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

// The tag for a stored application identifier (a macOS bundle identifier or
// an X11 WM_CLASS class name): the first row of a fixed table whose texts
// are contained in the lower-cased identifier, or whose Linux class names
// equal it or its last dotted part, decides; "Talvona" otherwise.
TagStyle tagForBundle(const std::optional<QString> &bundleId);
