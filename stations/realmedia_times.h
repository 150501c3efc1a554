#pragma once
// FFmpeg's RealMedia muxer stamps every RealAudio 14.4 packet with time 0, and players never
// start such a file. This gives each packet its real time (from the stream's bit rate) and
// the file and stream their duration.

#include <QByteArray>
#include <QString>

#include <optional>

std::optional<QByteArray> withPacketTimes(const QByteArray &file, QString *error);
