// One main for every test program: a QApplication exists for window tests and for Qt's
// image and font machinery, then GoogleTest runs.
#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
