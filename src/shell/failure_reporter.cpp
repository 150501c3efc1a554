#include "failure_reporter.h"

#include <QCoreApplication>
#include <QMessageBox>

void MessageBoxReporter::report(const Failure &failure)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Sonfel"),
                    QStringLiteral("错误 %1：%2").arg(failure.number).arg(failure.text));
    // The button's caption is Qt's own, in English unless set here.
    box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
    box.exec();
    QCoreApplication::exit(1);
}
