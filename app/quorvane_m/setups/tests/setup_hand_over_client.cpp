// A second start of the app in miniature: hands the setup path to the
// running one over the socket and says by its exit code whether it was taken.

#include "quorvane/platform/setup_hand_over.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const auto arguments = QCoreApplication::arguments();
    if (arguments.size() != 3)
        return 2;
    return platform::handOverSetupPath(arguments[2], arguments[1]) ? 0 : 1;
}
