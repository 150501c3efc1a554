#pragma once
// The main() of an engine test run in a private network of its own, where the test may use any
// loopback port and leave well-known ones closed.

#include "private_network.h"

#include <QApplication>
#include <QtTest>

#include <clocale>
#include <cstdio>

template <typename Test> int runInPrivateNetwork(int argc, char **argv, const char *name)
{
    QString error;
    if (!enterPrivateNetwork(&error)) {
        std::fprintf(stderr, "%s: %s\n", name, qPrintable(error));
        return 1;
    }
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C"); // libmpv refuses to start otherwise
    Test test;
    return QTest::qExec(&test, argc, argv);
}
