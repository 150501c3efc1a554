#pragma once
// The facts a load's end was decided from, for the "sonfel.session" debug category (off unless
// QT_LOGGING_RULES turns it on): a drop taken for an end shows which facts led there.

#include "load_end.h"

#include <QLoggingCategory>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(lcSession)

QString describeLoadEnd(const LoadFacts &facts, const LoadVerdict &verdict);
