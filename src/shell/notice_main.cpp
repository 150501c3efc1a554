// sonfel-notice TEXT: shows why a launcher could not start the radio, in the radio's own message
// box, for a listener who started it from the desktop and sees no standard error.

#include "failure_box.h"

#include <QApplication>
#include <QFont>
#include <QIcon>

int main(int argc, char **argv)
{
    const QString text = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    int qtArgc = 1; // no Qt options from the command line
    char *qtArgv[] = {argv[0], nullptr};
    QApplication app(qtArgc, qtArgv);
    QApplication::setFont(QFont(QStringLiteral("WenQuanYi Micro Hei"), 9));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/pictures/guitar.ico")));
    showFailureBox(text);
    return 1;
}
