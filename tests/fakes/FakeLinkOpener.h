#pragma once

#include "Platform/System/LinkOpener.h"

#include <QList>
#include <QUrl>

// Records the addresses it was asked to open; opens nothing.
class FakeLinkOpener : public LinkOpener
{
public:
    QList<QUrl> opened;

protected:
    bool open(const QUrl &url) override
    {
        opened.append(url);
        return true;
    }
};
