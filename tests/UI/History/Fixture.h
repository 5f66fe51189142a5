#pragma once

#include "Storage/History/HistoryItem.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

class FakeClipboard;
class FakePermissionProbe;
class FakeSystemAppearance;
class HistoryStore;
class QWidget;

// What the history and main-window tests share: fakes for the platform and a
// history with dictations spread over several days.
namespace fixture {

// Installs the fake clipboard, permission probe and appearance; call once,
// before anything uses them.
void installFakes(bool dark);
FakeClipboard &clipboard();
FakePermissionProbe &probe();
FakeSystemAppearance &appearance();

HistoryItem item(
    const QDateTime &date, const QString &text, std::optional<QString> bundle = std::nullopt, double durationSec = 7.5);

// Newest first: two today, one yesterday evening, two on older days of this
// year, one a year earlier.
QList<HistoryItem> sample(const QDateTime &now);

// Puts items (newest first) into the store so it lists them in that order.
void fill(HistoryStore &store, const QList<HistoryItem> &items);

// Sends the pointer into or out of a widget.
void hover(QWidget *widget, bool inside);

} // namespace fixture
