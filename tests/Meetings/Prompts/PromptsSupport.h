/*
 * Shared helpers for the prompt sheet tests. They provide short names for the coordinator's phase
 * types, a recorder for sheet callbacks, a mouse click helper, collection of visible label texts,
 * a phase builder and an output path for renders. The metatype declarations at the end let Phase
 * and std::optional<QString> serve as columns in data-driven tests.
 */
#pragma once

#include "DesignSystem/Controls/TButton.h"
#include "Features/Meetings/Capture/MeetingCoordinator.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QStringList>
#include <QTest>
#include <QWidget>

namespace prompts {

using Phase = MeetingCoordinator::Phase;
using Kind = Phase::Kind;

// Records the callbacks the sheets call, in order.
struct CallLog
{
    QStringList calls;
    std::function<void()> record(const QString &name)
    {
        // The closure captures this, so the log must outlive every callback it hands out.
        return [this, name] { calls << name; };
    }
    // Entries are joined with ';', and an empty log gives "", which is the form the expected
    // columns use.
    QString joined() const { return calls.join(QLatin1Char(';')); }
    void clear() { calls.clear(); }
};

inline void click(QAbstractButton *button) { QTest::mouseClick(button, Qt::LeftButton); }

// Every visible label text under root, in child order.
inline QStringList visibleTexts(QWidget *root)
{
    QStringList out;
    // Visits labels in findChildren order; hidden labels and labels with empty text are left out.
    for (QLabel *l : root->findChildren<QLabel *>()) {
        if (l->isVisibleTo(root) && !l->text().isEmpty())
            out << l->text();
    }
    return out;
}

inline Phase phaseWith(Kind kind, const std::function<void(Phase &)> &fill = {})
{
    // Starts from Phase::of(kind), then lets the optional callback set extra fields such as
    // meetingId or message.
    Phase p = Phase::of(kind);
    if (fill)
        fill(p);
    return p;
}

// Files land next to the test executable, whatever the working directory.
inline QString pngPath(const QString &name) { return QDir(QCoreApplication::applicationDirPath()).filePath(name); }

} // namespace prompts

Q_DECLARE_METATYPE(MeetingCoordinator::Phase)
Q_DECLARE_METATYPE(std::optional<QString>)
