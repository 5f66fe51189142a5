#include "Platform/Windows/QtClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QSet>

namespace {

// Our pasted text; notes when another program fetches it (Qt serves X11
// selection requests through retrieveData()).
class TrackedMimeData : public QMimeData
{
public:
    explicit TrackedMimeData(std::shared_ptr<bool> read)
        : m_read(std::move(read))
    {
    }

protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override
    {
        *m_read = true;
        return QMimeData::retrieveData(mimeType, type);
    }

private:
    std::shared_ptr<bool> m_read;
};

// Names the X11 clipboard lists besides real formats; they are answered by
// the owner itself and are not content.
bool isSelectionMetaTarget(const QString &format)
{
    static const QSet<QString> names { QStringLiteral("TARGETS"), QStringLiteral("MULTIPLE"),
        QStringLiteral("TIMESTAMP"), QStringLiteral("SAVE_TARGETS"), QStringLiteral("DELETE"), QStringLiteral("INCR"),
        QStringLiteral("INSERT_PROPERTY"), QStringLiteral("INSERT_SELECTION"),
        // Qt's own decoded image, made from the real image formats.
        QStringLiteral("application/x-qt-image") };
    return names.contains(format);
}

} // namespace

Clipboard::Snapshot QtClipboard::snapshot()
{
    Snapshot snap;
    const QMimeData *data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!data)
        return snap;
    for (const QString &format : data->formats()) {
        if (!isSelectionMetaTarget(format))
            snap.formats.append({ format, data->data(format) });
    }
    return snap;
}

void QtClipboard::setText(const QString &text)
{
    m_oursRead = std::make_shared<bool>(false);
    auto *data = new TrackedMimeData(m_oursRead);
    data->setText(text);
    m_ours = data;
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}

bool QtClipboard::holdsOurText() const
{
    return m_ours && QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard) == m_ours.data();
}

bool QtClipboard::ourTextRead() const { return m_oursRead && *m_oursRead; }

void QtClipboard::restore(const Snapshot &snapshot)
{
    m_ours.clear();
    m_oursRead.reset();
    if (snapshot.isEmpty()) {
        QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
        return;
    }
    auto *data = new QMimeData;
    for (const auto &[format, bytes] : snapshot.formats)
        data->setData(format, bytes);
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}
