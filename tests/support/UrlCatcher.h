#pragma once

#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

namespace velkarin::test {

// Receives what QDesktopServices would hand to the desktop for `schemes`,
// for as long as this lives.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    explicit UrlCatcher(QStringList schemes);
    ~UrlCatcher() override;

    QList<QUrl> urls;

public Q_SLOTS:
    void open(const QUrl &url);

private:
    QStringList m_schemes;
};

} // namespace velkarin::test
