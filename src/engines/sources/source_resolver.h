#pragma once
// Resolves an address the system handed over into the clips an engine opens: an http(s)
// metafile is fetched and parsed (nested ones to a bounded depth), anything else is one clip.
// Asynchronous on the calling (GUI) thread; never blocks it.

#include "metafile.h"

#include <QObject>

class QNetworkAccessManager;

struct ResolvedSource {
    QString address;           // what was asked for, unchanged
    std::vector<Clip> clips;   // empty when nothing playable was found
    QStringList refused;       // references left out because of their scheme
    QString error;             // why no clip was found, in Chinese; empty when clips exist
};

class SourceResolver : public QObject {
    Q_OBJECT
public:
    explicit SourceResolver(QNetworkAccessManager *network, QObject *parent = nullptr);
    ~SourceResolver() override;

    // Starts resolving; a later call or cancel() supersedes it, and its result never arrives.
    void resolve(const QString &address);
    void cancel();

signals:
    void resolved(const ResolvedSource &source);
};
