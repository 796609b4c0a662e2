// One main for every test program: a QApplication exists for window tests and for Qt's
// image and font machinery, with the keys the programs give their buttons; then GoogleTest
// runs.
#include "platform/widgets/buttonkeys.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    platform::installButtonKeys(app);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
