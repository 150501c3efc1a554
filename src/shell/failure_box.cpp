#include "failure_box.h"

#include <QMessageBox>

void showFailureBox(const QString &text)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Sonfel"), text);
    // The button's caption is Qt's own, in English unless set here.
    box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
    box.exec();
}
