/*
 * Keeps the process-wide revealer in an application-lifetime Seam, with DBusFileRevealer as the
 * default type.
 */
#include "Platform/System/FileRevealer.h"

#include "Platform/Seam.h"
#include "Platform/System/DBusFileRevealer.h"

FileRevealer &FileRevealer::shared()
{
    return Seam<FileRevealer, SeamLifetime::Application>::shared<DBusFileRevealer>();
}

void FileRevealer::install(std::unique_ptr<FileRevealer> revealer)
{
    Seam<FileRevealer, SeamLifetime::Application>::install(std::move(revealer));
}
