// Entry of the Qt test programs: an application on the offscreen platform
// with recording dialogs, then GoogleTest.
#include <gtest/gtest.h>

#include <cstdlib>

#include "RecordingDialogs.h"
#include "frame.h"

namespace testsupport {

RecordingDialogs& dialogs() {
    static RecordingDialogs recorder;
    return recorder;
}

}  // namespace testsupport

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    frame::Application app(argc, argv);
    frame::Application::setDialogs(&testsupport::dialogs());
    return RUN_ALL_TESTS();
}
