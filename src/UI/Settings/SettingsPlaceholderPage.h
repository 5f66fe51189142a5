#pragma once

#include <QString>
#include <QWidget>

// A page that is not built yet: its heading and one line saying so. The
// object name is the page id, so tests and the page switch can tell pages apart.
class SettingsPlaceholderPage : public QWidget
{
    Q_OBJECT

public:
    SettingsPlaceholderPage(const QString &pageId, const QString &title, bool dark, QWidget *parent = nullptr);
};
