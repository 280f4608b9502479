// A GoogleTest main with a Qt application object, which QSerialPort and the
// widgets need. The widget tests set the offscreen platform themselves so
// that no display is needed.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <memory>

#ifdef ORBI_TEST_WIDGETS
#include <QApplication>
#endif

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
#ifdef ORBI_TEST_WIDGETS
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    return RUN_ALL_TESTS();
}
