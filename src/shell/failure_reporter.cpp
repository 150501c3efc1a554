#include "failure_reporter.h"

#include <QCoreApplication>
#include <QMessageBox>

void MessageBoxReporter::report(const Failure &failure)
{
    QMessageBox::critical(nullptr, QStringLiteral("Sonfel"),
                          QStringLiteral("错误 %1：%2").arg(failure.number).arg(failure.text));
    QCoreApplication::exit(1);
}
