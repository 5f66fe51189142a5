#pragma once

#include "Platform/System/FileRevealer.h"

#include <QDBusConnection>
#include <QUrl>

// FileRevealer through org.freedesktop.FileManager1.ShowItems, asked
// asynchronously; an error or no answer within a few seconds opens the
// file's folder with the desktop's URL opener instead.
class DBusFileRevealer : public FileRevealer
{
    Q_OBJECT

public:
    using FolderOpener = std::function<bool(const QUrl &folder)>;

    // The default folder opener is QDesktopServices::openUrl.
    explicit DBusFileRevealer(const QDBusConnection &bus = QDBusConnection::sessionBus(),
        const QString &service = QStringLiteral("org.freedesktop.FileManager1"), FolderOpener openFolder = {},
        QObject *parent = nullptr);

    void reveal(const QString &path, std::function<void(bool)> done = {}) override;

private:
    QDBusConnection m_bus;
    QString m_service;
    FolderOpener m_openFolder;
};
