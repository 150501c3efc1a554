#pragma once
// One reference found in a metafile, checked and made absolute: network schemes only, relative
// references resolved against the metafile's address, everything else refused.

#include "metafile.h"

enum class ReferenceStatus { Accepted, Refused, Ignored };

struct CheckedReference {
    ReferenceStatus status = ReferenceStatus::Ignored;
    QString address; // absolute address when accepted, the reference as written when refused
};

CheckedReference checkReference(const QString &reference, const QUrl &base);

// Collects the clips of one metafile within the clip and refusal limits.
class ClipCollector {
public:
    // Adds one clip; the first accepted reference is its address, the other accepted ones its
    // fallbacks. Returns false once the clip limit is reached, so parsers can stop early.
    bool add(const QStringList &references, const QString &title, const QUrl &base);
    bool add(const QString &reference, const QString &title, const QUrl &base)
    {
        return add(QStringList{reference}, title, base);
    }
    bool full() const { return m_result.clips.size() >= size_t(MetafileMaxClips); }
    qsizetype clipCount() const { return qsizetype(m_result.clips.size()); }
    MetafileParse take(MetafileKind kind);

private:
    MetafileParse m_result;
};
