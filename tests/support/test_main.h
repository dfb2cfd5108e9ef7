#pragma once

#include <QApplication>
#include <QTest>

// Waits for an outcome end as soon as it is there. A loaded machine running
// the sanitizer build takes many times the usual for anything, so no wait
// gives up after Qt's default five seconds.
#undef QTRY_VERIFY
#undef QTRY_VERIFY2
#undef QTRY_COMPARE
#undef QTRY_COMPARE_EQ
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, tavrin::testing::outcome_ms)
#define QTRY_VERIFY2(expr, message)                                                                \
    QTRY_VERIFY2_WITH_TIMEOUT(expr, message, tavrin::testing::outcome_ms)
#define QTRY_COMPARE(expr, expected)                                                               \
    QTRY_COMPARE_WITH_TIMEOUT(expr, expected, tavrin::testing::outcome_ms)
#define QTRY_COMPARE_EQ(left, right)                                                               \
    QTRY_COMPARE_EQ_WITH_TIMEOUT(left, right, tavrin::testing::outcome_ms)

namespace tavrin::testing {

inline constexpr int outcome_ms = 60000;

// Points the settings store, the application data folder and the home folder
// at a private temporary folder, and picks the offscreen platform unless one
// was chosen. Call before the QApplication exists.
void prepare_test_environment();

// Loads the web engine module from its default path and sets the web engine
// flag, as the program's start does. Call before the QApplication exists.
// False, after printing the loader's reason, when the module does not load.
bool load_webengine();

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

// For tests that need the web engine: the test program fails at once, with the
// loader's reason, when the module does not load, instead of testing the
// fallback without saying so.
#define TAVRIN_TEST_MAIN_WITH_WEBENGINE(TestObject)                                                \
    int main(int argc, char** argv) {                                                              \
        tavrin::testing::prepare_test_environment();                                               \
        if (!tavrin::testing::load_webengine()) {                                                  \
            return 1;                                                                              \
        }                                                                                          \
        QApplication app(argc, argv);                                                              \
        tavrin::testing::name_application();                                                       \
        tavrin::testing::install_strict_dialogs();                                                 \
        TestObject test;                                                                           \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
