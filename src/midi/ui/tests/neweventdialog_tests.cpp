// The new event dialog: the types a mask offers, the controller and meta lists, and what OK
// answers.
#include "midi/ui/neweventdialog.h"

#include "midiviewtestfixture.h"

namespace qm::test {

namespace {

using NewEventDialogTest = MidiViewBaseTest;

struct Shown
{
    QStringList types, subtypes;
    bool bSubtypesEnabled = false;
};

QStringList Items(const QComboBox* pList)
{
    QStringList items;
    for (int i = 0; pList && i < pList->count(); ++i)
        items << pList->itemText(i);
    return items;
}

// Runs the dialog; the action may choose entries before OK.
Shown RunNewEvent(CNewEventDialog& dialog, const std::function<void(QWidget*)>& action = {})
{
    Shown shown;
    test::ModalCloser closer([&](QWidget* pModal) {
        if (action)
            action(pModal);
        shown.types = Items(Child<QComboBox>(pModal, "comboBoxEventType"));
        auto* pSubtypes = Child<QComboBox>(pModal, "comboBoxEventSubtype");
        shown.subtypes = Items(pSubtypes);
        shown.bSubtypesEnabled = pSubtypes->isEnabled();
        PressOk(pModal);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    return shown;
}

void Choose(QWidget* pModal, const char* lpszList, const QString& text)
{
    auto* pList = Child<QComboBox>(pModal, lpszList);
    pList->setCurrentIndex(pList->findText(text));
}

TEST_F(NewEventDialogTest, TypesFollowTheMaskAndSubtypesTheType)
{
    ASSERT_TRUE(m_bStarted);
    {
        CNewEventDialog dialog;
        const Shown shown = RunNewEvent(dialog);
        EXPECT_EQ(shown.types,
            QStringList(
                { "Note On", "Control Change", "System Exclusive", "System Exclusive", "Program Change",
                    "Poly. key press.", "Channel Presure", "Pitch Bend Change", "Meta Event" }));
        EXPECT_FALSE(shown.bSubtypesEnabled) << "note on has no subtypes";
        EXPECT_EQ(dialog.GetStatus(), 144u);
        EXPECT_EQ(dialog.GetSubtype(), 0u);
    }
    {
        CNewEventDialog dialog;
        const Shown shown = RunNewEvent(
            dialog, [](QWidget* pModal) { Choose(pModal, "comboBoxEventType", "Control Change"); });
        EXPECT_EQ(shown.subtypes.size(), 72);
        EXPECT_EQ(shown.subtypes.value(2), QStringLiteral("@ Breath"));
        EXPECT_EQ(shown.subtypes.value(71), QStringLiteral("~ Poly Mode On"));
        EXPECT_FALSE(shown.subtypes.contains(QStringLiteral("@ Undefined")));
        EXPECT_EQ(dialog.GetStatus(), 176u);
        EXPECT_EQ(dialog.GetSubtype(), 0u) << "the first controller";
    }
    // A mask of metas only: one entry, its 17 types, never the end of the track.
    {
        CNewEventDialog dialog;
        dialog.SetAllowedTypes(0x0008);
        const Shown shown
            = RunNewEvent(dialog, [](QWidget* pModal) { Choose(pModal, "comboBoxEventSubtype", "# Tempo"); });
        EXPECT_EQ(shown.types, QStringList({ "Meta Event" }));
        EXPECT_EQ(shown.subtypes.size(), 17);
        EXPECT_EQ(shown.subtypes.value(16), QStringLiteral("# Sequencer Specyfic"));
        EXPECT_FALSE(shown.subtypes.contains(QStringLiteral("# End of Track")));
        EXPECT_EQ(dialog.GetStatus(), 255u);
        EXPECT_EQ(dialog.GetSubtype(), 81u);
    }
    // A score's conductor track: tempo and meter only, and only with both flags.
    for (const auto& [bScore, bConductor, nCount] :
        { std::tuple { true, true, 2 }, std::tuple { true, false, 17 }, std::tuple { false, true, 17 } }) {
        CNewEventDialog dialog;
        dialog.SetAllowedTypes(0x0008);
        dialog.SetScoreBound(bScore);
        dialog.SetConductorOnly(bConductor);
        const Shown shown = RunNewEvent(dialog);
        EXPECT_EQ(shown.subtypes.size(), nCount);
        if (nCount == 2) {
            EXPECT_EQ(shown.subtypes, QStringList({ "# Tempo", "# Time Signature" }));
        }
    }
}

TEST_F(NewEventDialogTest, PresetsAndAnswers)
{
    ASSERT_TRUE(m_bStarted);
    struct Case
    {
        WORD wMask;
        DWORD dwPreset;
        DWORD dwStatus;
        bool bSubtypesEnabled;
    };
    // The second system exclusive entry answers 247; a preset the mask leaves out gives the first
    // entry; a program change has no subtype; an empty mask answers 0.
    for (const Case& c : { Case { 0x7FFF, 247, 247, false }, Case { 0x0024, 144, 176, true },
             Case { 0x0020, 192, 192, false }, Case { 0, 144, 0, false } }) {
        SCOPED_TRACE(c.dwPreset);
        CNewEventDialog dialog;
        dialog.SetAllowedTypes(c.wMask);
        dialog.SetStatus(c.dwPreset);
        const Shown shown = RunNewEvent(dialog);
        EXPECT_EQ(shown.bSubtypesEnabled, c.bSubtypesEnabled);
        EXPECT_EQ(dialog.GetStatus(), c.dwStatus);
        EXPECT_EQ(dialog.GetSubtype(), 0u);
    }
}

} // namespace
} // namespace qm::test
