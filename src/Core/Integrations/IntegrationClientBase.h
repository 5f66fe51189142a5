#pragma once

#include <QObject>
#include <QString>

// The signal side of the integration clients (a template cannot carry
// signals itself) and the parts that do not depend on the link's record.
class IntegrationClientBase : public QObject
{
    Q_OBJECT

public:
    // The backend path of the integration, e.g. "/v1/integrations/asana".
    QString basePath() const { return m_basePath; }

Q_SIGNALS:
    void statusChanged();

protected:
    IntegrationClientBase(QString basePath, QObject *parent);

    // Bumped when a disconnect or a finalize changes the link: a status
    // refresh that began before must not overwrite what came after.
    quint64 epoch() const { return m_epoch; }
    void bumpEpoch() { ++m_epoch; }

    // Writes "<logTag>_<what>: <description>" as one plain line.
    static void logFailure(const QString &logTag, const char *what, const QString &description);

private:
    QString m_basePath;
    quint64 m_epoch = 0;
};
