/*
 * Blocks on the message box first, then asks the event loop to stop.
 */
#include "failure_reporter.h"

#include "failure_box.h"

#include <QCoreApplication>

void MessageBoxReporter::report(const Failure &failure)
{
    showFailureBox(QStringLiteral("错误 %1：%2").arg(failure.number).arg(failure.text));
    QCoreApplication::exit(1);
}
