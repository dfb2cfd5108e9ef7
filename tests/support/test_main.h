#pragma once

#include <QApplication>
#include <QTest>

namespace tavrin::testing {

// Points the settings store, the application data folder and the home folder
// at a private temporary folder, and picks the offscreen platform unless one
// was chosen. Call before the QApplication exists.
void prepare_test_environment();

// The names start-up gives the application, which place the settings store.
void name_application();

// The private folder of this test process.
QString test_root();

// Fails the running test for any dialog nobody scripted, instead of blocking
// on it; installed for the whole test process.
void install_strict_dialogs();

} // namespace tavrin::testing

#define TAVRIN_TEST_MAIN(TestObject)                                                               \
    int main(int argc, char** argv) {                                                              \
        tavrin::testing::prepare_test_environment();                                               \
        QApplication app(argc, argv);                                                              \
        tavrin::testing::name_application();                                                       \
        tavrin::testing::install_strict_dialogs();                                                 \
        TestObject test;                                                                           \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
