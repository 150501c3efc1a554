#pragma once
// The addresses an engine tries, in order, to open one clip. The clip's own address is never
// changed where the system sees it; only what is handed to mpv differs.

#include <QString>
#include <QStringList>

// mms:// is tried as MMS over HTTP, then over TCP, then RTSP, as the old players rolled over;
// pnm://host/path is reached as rtsp://host/path; every other address is tried as it is.
QStringList openCandidates(const QString &address);
