#pragma once

#include "Platform/System/BrowserOpener.h"

#include <QList>
#include <QUrl>

// Test double: records every page it was asked to open and opens nothing.
class FakeBrowserOpener final : public BrowserOpener
{
public:
    bool open(const QUrl &url) override
    {
        m_opened << url;
        return true;
    }
    QList<QUrl> opened() const { return m_opened; }
    void clear() { m_opened.clear(); }

private:
    QList<QUrl> m_opened;
};
