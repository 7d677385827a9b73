#pragma once

// Only for tests that link Qt Widgets: the support library itself does not.
#include "TestEnvironment.h"

#include <QApplication>
#include <QtTest/qtest_widgets.h>

// Like QTEST_MAIN with a QApplication, isolating the environment first. Without a
// QT_QPA_PLATFORM in the environment it picks "offscreen", so no display is needed.
#define QUOR_TEST_MAIN_GUI(TestObject)                                                                                 \
    int main(int argc, char *argv[])                                                                                   \
    {                                                                                                                  \
        ::testsupport::isolateEnvironment();                                                                           \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))                                                            \
            qputenv("QT_QPA_PLATFORM", "offscreen");                                                                   \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>();                                             \
        QApplication app(argc, argv);                                                                                  \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                                       \
        TestObject tc;                                                                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&tc, argc, argv);                                                                          \
    }
