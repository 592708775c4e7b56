// Entry of the Qt test programs: an application on the offscreen platform
// with recording dialogs, then GoogleTest.
#include <gtest/gtest.h>

#include <QtGlobal>

#include "tests/support/RecordingDialogs.h"
#include "app/application.h"
#include "ui/feedback.h"

namespace testsupport {

RecordingDialogs& dialogs() {
    static RecordingDialogs recorder;
    return recorder;
}

}  // namespace testsupport

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    app::Application app(argc, argv);
    feedback::setDialogs(&testsupport::dialogs());
    return RUN_ALL_TESTS();
}
