#pragma once

#include "Services/Updates/ReleaseFeed.h"

#include <QWidget>

class QPushButton;

// One published release: version, build, date, its changelog, and for every
// release but the running one its size and a direct download link.
class ReleaseCard : public QWidget
{
    Q_OBJECT

public:
    ReleaseCard(const ReleaseFeedItem &item, const QString &currentVersion, bool dark, QWidget *parent = nullptr);

    // The link, when this is not the running release.
    QPushButton *downloadLink() const { return m_link; }

private:
    ReleaseFeedItem m_item;
    QPushButton *m_link = nullptr;
};
