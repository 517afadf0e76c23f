/*
 * Names the preferences store after the running test and drains pending Qt events so that windows
 * settle between steps.
 */
#include "midiviewtestfixture.h"

namespace qm::test {

IMPLEMENT_DYNCREATE(CTwoRowMidiView, CMidiViewBase)
IMPLEMENT_DYNCREATE(CHintCountingFrame, CMidiBaseFrame)
int CHintCountingFrame::s_nShown = 0;
int CHintCountingFrame::s_nAnswer = 1;

std::string MidiViewStoreName()
{
    // Call only while a test runs: current_test_info() is null otherwise.
    return std::string("QuavermontMidiViewTest_")
        + ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

CMacPreferences MidiViewStore()
{
    return CMacPreferences(
        QCoreApplication::organizationName().toUtf8().constData(), MidiViewStoreName().c_str());
}

void MidiViewSettle()
{
    for (int i = 0; i < 5; ++i) {
        // Sent explicitly because processEvents() alone can leave deleteLater() objects alive;
        // repeated since handlers may post more.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
}

} // namespace qm::test
