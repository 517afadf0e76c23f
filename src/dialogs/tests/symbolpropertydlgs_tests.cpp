// The symbol property dialogs through their openers: values in, controls, values out, the
// program-wide defaults they keep, and one undo step per confirmation.
#include "dialogs/dynachunkpropdlg.h"
#include "dialogs/emptypagesendingsdlgs.h"
#include "dialogs/expressiondlg.h"
#include "dialogs/playbackvaluedlgs.h"
#include "dialogs/rangepropertyopeners.h"
#include "dialogs/signaturepropertiesdlgs.h"
#include "dialogs/stempropdlg.h"
#include "dialogs/symbolpropertyopeners.h"
#include "dialogs/tupletpropertiesdlg.h"
#include "editing/tests/editingfixtures.h"
#include "framework/windows/qmqtspinbox.h"
#include "layout/zavsystem.h"
#include "score/model/part.h"
#include "score/model/staff.h"
#include "score/model/system.h"
#include "score/model/systemmanager.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/accelerandochunk.h"
#include "score/symbols/arpeggiochunk.h"
#include "score/symbols/barlinechunk.h"
#include "score/symbols/beamchunk.h"
#include "score/symbols/dynamicsspanners.h"
#include "score/symbols/dynasymbolchunk.h"
#include "score/symbols/expressionchunk.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/restchunk.h"
#include "score/symbols/slurchunk.h"
#include "score/symbols/stemchunk.h"
#include "score/symbols/temposymbolchunk.h"
#include "score/symbols/trillchunk.h"
#include "score/symbols/tupletchunkdata.h"
#include "scoreview/palettemanager.h"
#include "scoreview/scorecontexttoolids.h"
#include "settings/hiddensettings.h"
#include "settings/propertiesowner.h"
#include "settings/settingsregistration.h"

#include "modalcloser.h"
#include "ownprofiletest.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>

#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace qm {
namespace {

// Looks through the whole widget tree below the dialog, not just its direct children, so a control
// inside a tab or group box is found by its object name alone. T must fit the control's class: a
// name that exists on another type of widget counts as missing. EXPECT_NE records the failure with
// the name and carries on, so the caller still receives the null.
template <class T> T* PropertyChild(QWidget* pModal, const char* lpszName)
{
    T* pChild = pModal->findChild<T*>(QString::fromLatin1(lpszName));
    EXPECT_NE(pChild, nullptr) << lpszName;
    return pChild;
}

// click() runs the connected handlers before it returns. After an OK the dialog has therefore
// already checked and stored its values, and a message box raised by that check has been opened
// and closed inside this call. Tests read the message text or the dialog's visibility right after
// it for that reason.
void PropertyButton(QWidget* pModal, QDialogButtonBox::StandardButton button)
{
    PropertyChild<QDialogButtonBox>(pModal, "buttonBox")->button(button)->click();
}

void PropertyClick(QWidget* pModal, const char* lpszName)
{
    PropertyChild<QPushButton>(pModal, lpszName)->click();
}

// Gives each test a settings object of its own, installed as the program's settings, and an edit
// context of its own with score, document, transaction and undo stack. The helpers add symbols to
// that score either through a recording group (spanners) or by direct construction (events, stems,
// rests, arpeggios). A test then opens a dialog through its opener and compares the symbol, the
// settings, the undo stack or the saved bytes.
class SymbolPropertyDlgTest : public test::OwnProfileTest
{
protected:
    void SetUp() override
    {
        // The base class goes first, then the entries are registered, and only then does the
        // object become the program's settings. Code that asks for the settings during a test
        // therefore finds the registered entries in place.
        OwnProfileTest::SetUp();
        RegisterSettings(settings);
        RegisterHiddenSettings(settings);
        SetSettingsApp(&settings);
    }
    void TearDown() override
    {
        // The settings object is a member of the fixture and dies with it. The program-wide
        // pointer is withdrawn first, so that it does not outlive the object it points to.
        SetSettingsApp(nullptr);
        OwnProfileTest::TearDown();
    }

    // The key signature hangs on one measure of one staff, here bar 0 on the first staff of part
    // 0. It is fetched anew at each call, so a test need not keep a pointer across an edit.
    CKeySignatureChunk* Key() { return edit.Measure(0, 0, 0)->GetKeySignature(); }
    // A symbol made by a recording edit of its own (spanners are only made that way).
    template <class Make> auto Recorded(Make make)
    {
        // The group is closed before the result is handed back, so a dialog opened afterwards
        // records into a group of its own. Each call can add an undo step, which is why tests that
        // compare step counts take their starting count after the setup. A null result is recorded
        // as a failure but still returned; tests that go on to use it may assert again.
        edit.transaction.BeginGroup(44000);
        auto* pMade = make(&edit.transaction);
        edit.transaction.EndGroup();
        EXPECT_NE(pMade, nullptr);
        return pMade;
    }
    // A CSystem is the column of a single bar across the part, so its index is the bar number. The
    // time signature belongs to that column, while the key signature is reached through a measure.
    CTimeSignatureChunk* Time(int nBar) { return edit.Manager(0).GetSystem(nBar)->GetTimeSignature(); }
    // The trill starts and ends in the same bar, from position 0 to 30000 on the part's first
    // staff.
    CTrillChunkData* AddTrill(int nPart, int nBar)
    {
        CMeasure* pMeasure = edit.Measure(nPart, 0, nBar);
        return Recorded([&](CEditTransaction* pTransaction) {
            return CTrillChunkData::Create(pTransaction, pMeasure, 0, pMeasure, 30000);
        });
    }
    // Built by hand without a recording group, so the setup adds no undo step; only the object ids
    // come from the transaction. The event gets its position and its measure first, then carries a
    // stem with one note, and the arpeggio is attached to that same event so that it has a chord
    // to belong to.
    CArpeggioChunk* AddArpeggio(int nPart, int nStaff, int nBar)
    {
        auto* pEvent = new CVerticalEventChunk(edit.transaction.NewObjectId());
        pEvent->SetPositionDirect(1000);
        edit.Measure(nPart, nStaff, nBar)->AddChunk(pEvent);
        auto* pStem = new CStemChunk(edit.transaction.NewObjectId(), 4, 0);
        pStem->SetVoiceDirect(0);
        EXPECT_TRUE(pStem->AttachToVerticalEvent(pEvent));
        pStem->CreateNote(edit.transaction.NewObjectId())->SetParam(CNoteChunk::PARAM_CODE, 0x88002);
        auto* pArpeggio = new CArpeggioChunk(edit.transaction.NewObjectId(), CArpeggioChunk::KIND_PLAIN);
        pArpeggio->AttachToVerticalEvent(pEvent);
        return pArpeggio;
    }

    // The spanner is recorded, but its numbers and label are set afterwards, outside the group.
    // The division, the value and the text are independent inputs here: 3, 2 and "3" make a
    // triplet whose label leaves the value number out.
    CTupletChunkData* AddTuplet(int nPart, int nBar, int nDivision, int nValue, const char* lpszText)
    {
        CMeasure* pMeasure = edit.Measure(nPart, 0, nBar);
        CTupletChunkData* pTuplet = Recorded([&](CEditTransaction* pTransaction) {
            return CTupletChunkData::Create(pTransaction, pMeasure, 0, pMeasure, 20000);
        });
        if (pTuplet)
            pTuplet->SetData(nDivision, nValue, lpszText);
        return pTuplet;
    }

    // Like the trill helper, but the span ends at position 20000. It lies within one bar, so the
    // measure is passed as both start and end.
    CSlurChunkData* AddSlur(int nPart, int nBar)
    {
        CMeasure* pMeasure = edit.Measure(nPart, 0, nBar);
        return Recorded([&](CEditTransaction* pTransaction) {
            return CSlurChunkData::Create(pTransaction, pMeasure, 0, pMeasure, 20000);
        });
    }

    // A stem of the code with one note (or a rest) at the position of the measure.
    CDurationChunk* AddVoice(CMeasure* pMeasure, int nPosition, int nCode, bool bRest)
    {
        auto* pEvent = new CVerticalEventChunk(edit.transaction.NewObjectId());
        pEvent->SetPositionDirect(nPosition);
        pMeasure->AddChunk(pEvent);
        // A rest and a stem share the duration base class, and both are given voice 0 before they
        // are attached to the event. The codes used in these tests are 2 for a whole note, 3 for a
        // half, 4 for a quarter and 5 for an eighth.
        CDurationChunk* pVoice = bRest
            ? static_cast<CDurationChunk*>(new CRestChunk(edit.transaction.NewObjectId(), nCode, 0))
            : new CStemChunk(edit.transaction.NewObjectId(), nCode, 0);
        pVoice->SetVoiceDirect(0);
        EXPECT_TRUE(pVoice->AttachToVerticalEvent(pEvent));
        // The cast gives null for a rest, so only a stem receives a note. NoteOf depends on this
        // note being there.
        if (auto* pStem = dynamic_cast<CStemChunk*>(pVoice))
            pStem->CreateNote(edit.transaction.NewObjectId())->SetParam(CNoteChunk::PARAM_CODE, 0x88002);
        return pVoice;
    }
    // Needs a voice made as a stem: the cast is to a reference, so a rest would throw
    // std::bad_cast instead of giving back a null note.
    CNoteChunk* NoteOf(CDurationChunk* pVoice)
    {
        return dynamic_cast<CStemChunk&>(*pVoice).GetNotes().front();
    }

    // Declared ahead of the edit context, so it is destroyed after it.
    IPropertiesOwner settings;
    test::CEditContext edit;
};

// The combo lists the signatures from seven flats to seven sharps, with "-" in the middle at index
// 7. Flats sit at 7 minus the count and sharps at 7 plus the count: three flats are index 4, two
// sharps index 9. Each row opens the dialog, confirms without a change and expects the same
// signature back, which covers both directions of the mapping.
TEST_F(SymbolPropertyDlgTest, KeySignatureIndexesMapBothWays)
{
    const struct
    {
        int nCount;
        int nKind;
        // Documents the position of the entry in the list; the checks below compare the shown text
        // instead, so a changed order shows up there only through the text.
        int nIndex;
        const char* text;
    } cases[] = { { 3, CKeySignatureChunk::KIND_FLATS, 4, "3b" },
        { 7, CKeySignatureChunk::KIND_FLATS, 0, "7b" }, { 0, CKeySignatureChunk::KIND_SHARPS, 7, "-" },
        { 2, CKeySignatureChunk::KIND_SHARPS, 9, "2#" }, { 7, CKeySignatureChunk::KIND_SHARPS, 14, "7#" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The last argument turns the courtesy signature on. The dialog asks the opposite
        // question, so the hide box must open unticked.
        Key()->Set(c.nCount, c.nKind, true);
        // The closer is set up before the opener is called, because the opener runs the dialog
        // modally and returns only once the callback has pressed a button. The callback may
        // capture locals by reference, since it runs while this scope is still alive. The same
        // order holds in the other tests that open a dialog.
        test::ModalCloser closer([&](QWidget* pModal) {
            auto* pCombo = PropertyChild<QComboBox>(pModal, "typeCombo");
            EXPECT_EQ(pCombo->currentText(), QString(c.text));
            EXPECT_FALSE(PropertyChild<QCheckBox>(pModal, "hideCourtesyCheckBox")->isChecked());
            PropertyButton(pModal, QDialogButtonBox::Ok);
        });
        EXPECT_TRUE(OpenKeySignatureProperties(Key(), &edit.transaction));
        EXPECT_EQ(closer.seenTitle(), QString("Key Signature properties"));
        EXPECT_EQ(Key()->GetCount(), c.nCount);
        // Zero accidentals must read back as 128, the value for sharps, since the single "-" entry
        // cannot tell flats from sharps.
        EXPECT_EQ(Key()->GetAccidentalKind(), c.nKind == 32 && c.nCount > 0 ? 32 : 128);
    }
    // "-" after 3 flats: no accidentals, counted as sharps; the box clears the courtesy flag.
    Key()->Set(3, CKeySignatureChunk::KIND_FLATS, true);
    test::ModalCloser closer([&](QWidget* pModal) {
        PropertyChild<QComboBox>(pModal, "typeCombo")->setCurrentIndex(7);
        PropertyChild<QCheckBox>(pModal, "hideCourtesyCheckBox")->setChecked(true);
        PropertyButton(pModal, QDialogButtonBox::Ok);
    });
    EXPECT_TRUE(OpenKeySignatureProperties(Key(), &edit.transaction));
    EXPECT_EQ(Key()->GetCount(), 0);
    EXPECT_EQ(Key()->GetAccidentalKind(), CKeySignatureChunk::KIND_SHARPS);
    EXPECT_FALSE(Key()->GetShowCourtesy());
}

// Typed texts go through the dialog's own parser when OK is pressed. An accepted text ends up as
// numerator and denominator in the signature; a refused one raises a message, keeps the dialog
// open and leaves the saved document byte for byte as it was.
TEST_F(SymbolPropertyDlgTest, TimeSignatureTextsReadOrAreRefusedWithTheAcceptedForms)
{
    // A denominator of 0 marks the two letter forms: "C" is stored as 4 over 0 and "C|" as 2 over
    // 0. Blanks around the text and the case of the letter do not matter, and the minus sign in
    // "-3/4" is dropped, giving 3 over 4.
    const struct
    {
        const char* text;
        int nNumerator;
        int nDenominator;
    } accepted[]
        = { { " c ", 4, 0 }, { "C|", 2, 0 }, { "7/8", 7, 8 }, { "-3/4", 3, 4 }, { "12/128", 12, 128 } };
    for (const auto& c : accepted) {
        SCOPED_TRACE(c.text);
        // 5/4 appears in neither list of texts, so a row cannot pass just because an earlier round
        // left the expected value behind.
        Time(0)->SetFraction(5, 4);
        test::ModalCloser closer([&](QWidget* pModal) {
            auto* pCombo = PropertyChild<QComboBox>(pModal, "typeCombo");
            EXPECT_EQ(pCombo->currentText(), QString("5/4"));
            // Goes into the combo's edit line instead of picking an entry, so texts that the list
            // does not hold can be tried as well.
            pCombo->setEditText(QString::fromLatin1(c.text));
            PropertyButton(pModal, QDialogButtonBox::Ok);
        });
        EXPECT_TRUE(OpenTimeSignatureProperties(Time(0), &edit.transaction));
        EXPECT_EQ(Time(0)->GetNumerator(), c.nNumerator);
        EXPECT_EQ(Time(0)->GetDenominator(), c.nDenominator);
    }
    // Refused are a denominator of 6, a numerator of 0, a lone number without a slash, a missing
    // numerator, a letter other than C, and a numerator too large for a 32-bit integer.
    for (const char* text : { "7/6", "0/4", "3", "8", "/4", "x", "99999999999/4" }) {
        SCOPED_TRACE(text);
        Time(0)->SetFraction(5, 4);
        const std::vector<BYTE> before = edit.Save();
        QString message;
        bool bStillOpen = false;
        test::ModalCloser closer([&](QWidget* pModal) {
            PropertyChild<QComboBox>(pModal, "typeCombo")->setEditText(QString::fromLatin1(text));
            // The message box opens while the OK click below is still being handled, so its closer
            // must exist before that click. Its text can be read as soon as the click returns.
            test::ModalCloser box([](QWidget* pBox) { test::ModalCloser::closeWidget(pBox); });
            PropertyButton(pModal, QDialogButtonBox::Ok);
            message = box.seenText();
            bStillOpen = pModal->isVisible();
            // The refused OK has not ended the dialog, so Cancel is needed to finish the modal
            // run. That is also why the opener is expected to answer false.
            PropertyButton(pModal, QDialogButtonBox::Cancel);
        });
        EXPECT_FALSE(OpenTimeSignatureProperties(Time(0), &edit.transaction));
        EXPECT_TRUE(message.contains("\"3/4\", \"6/8\", \"C\" or \"C|\"")) << message.toStdString();
        EXPECT_TRUE(bStillOpen);
        EXPECT_EQ(edit.Save(), before);
    }
}

// First the pure calculation of the five example counts, then the three controls that show one
// level: slider, number box and example labels. Whichever of them is changed, the others must
// follow, and the confirmed level is the one written to the trill.
TEST_F(SymbolPropertyDlgTest, TrillExamplesFollowTheLevelAndTheNumberBoxIsClamped)
{
    // The rows fit the level times 4, 2, 1, one half and one quarter, each raised to the next even
    // number. Level 5 gives 20, 10, 5 raised to 6, 2.5 raised to 4, and 1.25 raised to 2. Level 1
    // shows the floor: nothing goes below 2.
    const struct
    {
        int nLevel;
        const char* examples;
    } cases[] = { { 8, "32 16 8 4 2" }, { 5, "20 10 6 4 2" }, { 1, "4 2 2 2 2" }, { 32, "128 64 32 16 8" } };
    for (const auto& c : cases) {
        int counts[5];
        CTrillPropDlg::ExampleCounts(c.nLevel, counts);
        EXPECT_EQ(QString("%1 %2 %3 %4 %5")
                      .arg(counts[0])
                      .arg(counts[1])
                      .arg(counts[2])
                      .arg(counts[3])
                      .arg(counts[4]),
            QString(c.examples))
            << c.nLevel;
    }
    CTrillChunkData* pTrill = AddTrill(0, 1);
    ASSERT_NE(pTrill, nullptr);
    pTrill->SetValue(5);
    test::ModalCloser closer([&](QWidget* pModal) {
        EXPECT_EQ(PropertyChild<QSlider>(pModal, "levelSlider")->value(), 5);
        EXPECT_EQ(PropertyChild<QLabel>(pModal, "exampleLabel1")->text(), QString("20"));
        // A step of the slider reaches the dialog as a scroll message: the box and the examples
        // follow.
        PropertyChild<QSlider>(pModal, "levelSlider")->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        // One single step takes the level from 5 to 6, and the first example is four times the
        // level, so it moves from 20 to 24.
        EXPECT_EQ(PropertyChild<QSpinBox>(pModal, "levelSpinBox")->value(), 6);
        EXPECT_EQ(PropertyChild<QLabel>(pModal, "exampleLabel1")->text(), QString("24"));
        // The level is read from the slider the message names, not from the thumb-track
        // position the message carries.
        auto* pSlider = PropertyChild<QSlider>(pModal, "levelSlider");
        {
            // With its signals blocked, the slider moves to 9 without the dialog hearing of it, so
            // the box still shows 6. The block ends before the message is sent, and the slider
            // reports its changes again from there on.
            const QSignalBlocker blocker(pSlider);
            pSlider->setValue(9);
        }
        // The high word carries position 3, the low word the scroll code, and the last argument
        // names the slider. The result must be 9, the slider's own value, and the first example 4
        // times 9, which is 36; a reading of the message's position would give 3 and 12.
        CWnd::FromHandle(pModal)->WindowProc(
            WM_HSCROLL, WPARAM(3u << 16 | SB_THUMBPOSITION), LPARAM(static_cast<QWidget*>(pSlider)));
        EXPECT_EQ(PropertyChild<QSpinBox>(pModal, "levelSpinBox")->value(), 9);
        EXPECT_EQ(PropertyChild<QLabel>(pModal, "exampleLabel1")->text(), QString("36"));
        // Typed into the box's edit: 40 is beyond the range.
        auto* pBox = dynamic_cast<QMQtSpinBox*>(PropertyChild<QSpinBox>(pModal, "levelSpinBox"));
        ASSERT_NE(pBox, nullptr);
        // Text is put into the line edit because setValue would not take the path of typed input.
        // The 40 must come out as 32, the upper end of the range, in the box and the slider alike,
        // and the fifth example is then a quarter of 32, which is 8.
        pBox->GetLineEdit()->setText("40");
        EXPECT_EQ(pBox->value(), 32);
        EXPECT_EQ(PropertyChild<QSlider>(pModal, "levelSlider")->value(), 32);
        EXPECT_EQ(PropertyChild<QLabel>(pModal, "exampleLabel5")->text(), QString("8"));
        PropertyButton(pModal, QDialogButtonBox::Ok);
    });
    EXPECT_TRUE(OpenTrillProperties(pTrill, &edit.Score(), &edit.transaction));
    EXPECT_EQ(pTrill->GetValue(), 32);
}

// Covers the three ways a default and a symbol meet: the reset button writes the factory value to
// the settings, the back-to-default button loads the stored default into the controls, and the
// future-files box stores the chosen value on OK. The starting defaults 20 and 128 differ from the
// factory values 8 and 32, so a reset can be seen.
TEST_F(SymbolPropertyDlgTest, PlaybackDefaultsAreKeptByTheButtonsAndTheFutureFilesBox)
{
    CTrillChunkData* pTrill = AddTrill(0, 1);
    CArpeggioChunk* pArpeggio = AddArpeggio(0, 0, 2);
    ASSERT_NE(pTrill, nullptr);
    settings.SetHiddenInt(CTrillPropDlg::kDefaultProperty, 20);
    settings.SetHiddenInt(CArpeggioPropDlg::kDefaultProperty, 128);

    // Reset, then back to default: the factory values, the apply-to-all box left as it was; Cancel
    // keeps the reset setting and the symbol.
    pTrill->SetValue(3);
    test::ModalCloser trillCloser([&](QWidget* pModal) {
        PropertyChild<QCheckBox>(pModal, "applyToAllCheckBox")->setChecked(true);
        PropertyClick(pModal, "resetDefaultsButton");
        // The reset changes only the stored default. The slider keeps the trill's own level 3
        // until the next button loads the default of 8.
        EXPECT_EQ(PropertyChild<QSlider>(pModal, "levelSlider")->value(), 3);
        PropertyClick(pModal, "backToDefaultButton");
        EXPECT_EQ(PropertyChild<QSlider>(pModal, "levelSlider")->value(), 8);
        EXPECT_EQ(PropertyChild<QSpinBox>(pModal, "levelSpinBox")->value(), 8);
        EXPECT_TRUE(PropertyChild<QCheckBox>(pModal, "applyToAllCheckBox")->isChecked());
        PropertyButton(pModal, QDialogButtonBox::Cancel);
    });
    EXPECT_FALSE(OpenTrillProperties(pTrill, &edit.Score(), &edit.transaction));
    // The reset was written at the moment of the click, so it survives the Cancel. The trill
    // itself is still at 3.
    EXPECT_EQ(settings.GetHiddenInt(CTrillPropDlg::kDefaultProperty), 8);
    EXPECT_EQ(pTrill->GetValue(), 3);

    test::ModalCloser arpeggioCloser([&](QWidget* pModal) {
        PropertyClick(pModal, "resetDefaultsButton");
        PropertyClick(pModal, "backToDefaultButton");
        // The factory value 32 is one step of 32, which is slider position 1.
        EXPECT_EQ(PropertyChild<QSlider>(pModal, "positionSlider")->value(), 1);
        PropertyButton(pModal, QDialogButtonBox::Cancel);
    });
    EXPECT_FALSE(OpenArpeggioProperties(pArpeggio, &edit.Score(), &edit.transaction));
    EXPECT_EQ(settings.GetHiddenInt(CArpeggioPropDlg::kDefaultProperty), 32);

    // The future-files box on OK stores the value; Cancel stores nothing.
    for (const bool bConfirm : { false, true }) {
        // The cancelled round comes first and expects the 8 and 32 left by the resets above. The
        // confirmed round then stores 12 and 96, so swapping the rounds would break the
        // expectations at the end of the loop.
        pTrill->SetValue(12);
        pArpeggio->SetPropertyValue(96);
        const auto futureFiles = [&](QWidget* pModal) {
            PropertyChild<QCheckBox>(pModal, "futureFilesCheckBox")->setChecked(true);
            PropertyButton(pModal, bConfirm ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel);
        };
        {
            // The braces end this closer before the arpeggio's dialog opens, so that each dialog
            // is answered by its own closer.
            test::ModalCloser closer(futureFiles);
            EXPECT_EQ(OpenTrillProperties(pTrill, &edit.Score(), &edit.transaction), bConfirm);
        }
        {
            test::ModalCloser closer(futureFiles);
            EXPECT_EQ(OpenArpeggioProperties(pArpeggio, &edit.Score(), &edit.transaction), bConfirm);
        }
        EXPECT_EQ(settings.GetHiddenInt(CTrillPropDlg::kDefaultProperty), bConfirm ? 12 : 8);
        EXPECT_EQ(settings.GetHiddenInt(CArpeggioPropDlg::kDefaultProperty), bConfirm ? 96 : 32);
    }
}

// The slider has five positions that stand for 0, 32, 64, 96 and 128. OK writes the value of the
// position even when the slider was not touched, so a stored value between the steps is replaced:
// 50 opens at position 2 and comes back as 64. A value past the end, such as 200, falls to the
// middle position and not to the last one.
TEST_F(SymbolPropertyDlgTest, ArpeggioPositionsRoundToTheFiveValues)
{
    const struct
    {
        int nStored;
        int nPosition;
        int nWritten;
    } cases[] = { { 0, 0, 0 }, { 32, 1, 32 }, { 64, 2, 64 }, { 50, 2, 64 }, { 96, 3, 96 }, { 128, 4, 128 },
        { 200, 2, 64 } };
    CArpeggioChunk* pArpeggio = AddArpeggio(0, 0, 2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nStored);
        pArpeggio->SetPropertyValue(c.nStored);
        test::ModalCloser closer([&](QWidget* pModal) {
            EXPECT_EQ(PropertyChild<QSlider>(pModal, "positionSlider")->value(), c.nPosition);
            PropertyButton(pModal, QDialogButtonBox::Ok);
        });
        EXPECT_TRUE(OpenArpeggioProperties(pArpeggio, &edit.Score(), &edit.transaction));
        EXPECT_EQ(pArpeggio->GetPropertyValue(), c.nWritten);
    }
}

// Three trills and three arpeggios are spread over both parts, with one arpeggio on a second
// staff. The dialog is opened on the middle one of each list, so with the box ticked the change
// has to reach symbols on either side of it, and without the box only index 1 may change.
TEST_F(SymbolPropertyDlgTest, ApplyToAllReachesEverySymbolOfTheScore)
{
    std::vector<CTrillChunkData*> trills { AddTrill(0, 1), AddTrill(0, 4), AddTrill(1, 6) };
    std::vector<CArpeggioChunk*> arpeggios { AddArpeggio(0, 0, 2), AddArpeggio(0, 1, 3),
        AddArpeggio(1, 0, 7) };
    for (const bool bAll : { false, true }) {
        SCOPED_TRACE(bAll);
        for (CTrillChunkData* pTrill : trills)
            pTrill->SetValue(2);
        for (CArpeggioChunk* pArpeggio : arpeggios)
            pArpeggio->SetPropertyValue(0);
        // Shared by both dialogs, which use the same name for the apply-to-all box. The inner
        // function copies the slider name and the value because it runs only when the dialog is
        // open, after this call's parameters are gone.
        const auto setAll = [&](const char* lpszSlider, int nValue) {
            return [=](QWidget* pModal) {
                PropertyChild<QSlider>(pModal, lpszSlider)->setValue(nValue);
                PropertyChild<QCheckBox>(pModal, "applyToAllCheckBox")->setChecked(bAll);
                PropertyButton(pModal, QDialogButtonBox::Ok);
            };
        };
        {
            test::ModalCloser closer(setAll("levelSlider", 16));
            EXPECT_TRUE(OpenTrillProperties(trills[1], &edit.Score(), &edit.transaction));
        }
        {
            // Arpeggio position 3 stands for 3 times 32, hence the 96 expected below.
            test::ModalCloser closer(setAll("positionSlider", 3));
            EXPECT_TRUE(OpenArpeggioProperties(arpeggios[1], &edit.Score(), &edit.transaction));
        }
        for (size_t i = 0; i < trills.size(); ++i) {
            EXPECT_EQ(trills[i]->GetValue(), bAll || i == 1 ? 16 : 2) << i;
            EXPECT_EQ(arpeggios[i]->GetPropertyValue(), bAll || i == 1 ? 96 : 0) << i;
        }
    }
}

// The label is built from the division and, unless the hide box is ticked, the value number: 3 and
// 2 give "3" or "3:2". The text scope decides whether only the opened tuplet is relabelled or also
// those with the same numbers elsewhere in the score.
TEST_F(SymbolPropertyDlgTest, TupletLabelsFollowTheValueNumberBoxAndTheScope)
{
    struct Case
    {
        const char* name;
        std::function<void(QWidget*)> edit;
        const char* text;
        int nDivision;
        int nValue;
        // Whether the triplet in the other part must take the new label too. The quintuplet has
        // other numbers and keeps "5" in each case.
        bool bOthersRelabelled;
    };
    const Case cases[] = {
        { "unchanged", [](QWidget*) {}, "3", 3, 2, false },
        { "value number shown",
            [](QWidget* pModal) {
                PropertyChild<QCheckBox>(pModal, "hideValueNumberCheckBox")->setChecked(false);
            },
            "3:2", 3, 2, false },
        { "all symbols",
            [](QWidget* pModal) {
                PropertyChild<QCheckBox>(pModal, "hideValueNumberCheckBox")->setChecked(false);
                PropertyChild<QComboBox>(pModal, "textScopeCombo")->setCurrentIndex(1);
            },
            "3:2", 3, 2, true },
        { "out of range",
            [](QWidget* pModal) {
                // Typed values beyond the limits are pulled to the nearest one: 0 becomes division
                // 1 and 250 becomes value 100. The value number is still hidden in this row, so
                // the label is just "1".
                dynamic_cast<QMQtSpinBox*>(PropertyChild<QSpinBox>(pModal, "divisionSpinBox"))
                    ->GetLineEdit()
                    ->setText("0");
                dynamic_cast<QMQtSpinBox*>(PropertyChild<QSpinBox>(pModal, "valueSpinBox"))
                    ->GetLineEdit()
                    ->setText("250");
            },
            "1", 1, 100, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case adds three tuplets of its own, so none of those checked starts with a label
        // changed in an earlier round.
        CTupletChunkData* pTuplet = AddTuplet(0, 1, 3, 2, "3");
        CTupletChunkData* pOtherTriplet = AddTuplet(1, 3, 3, 2, "3");
        CTupletChunkData* pQuintuplet = AddTuplet(0, 5, 5, 4, "5");
        test::ModalCloser closer([&](QWidget* pModal) {
            EXPECT_EQ(PropertyChild<QSpinBox>(pModal, "divisionSpinBox")->value(), 3);
            EXPECT_EQ(PropertyChild<QSpinBox>(pModal, "valueSpinBox")->value(), 2);
            // The stored label "3" names no value number, so the dialog has to open with this box
            // ticked.
            EXPECT_TRUE(PropertyChild<QCheckBox>(pModal, "hideValueNumberCheckBox")->isChecked());
            EXPECT_FALSE(PropertyChild<QCheckBox>(pModal, "hideSymbolCheckBox")->isEnabled());
            EXPECT_FALSE(PropertyChild<QComboBox>(pModal, "symbolScopeCombo")->isEnabled());
            c.edit(pModal);
            PropertyButton(pModal, QDialogButtonBox::Ok);
        });
        EXPECT_TRUE(OpenTupletProperties(pTuplet, &edit.Score(), &edit.transaction));
        EXPECT_STREQ(pTuplet->GetText().GetString(), c.text);
        EXPECT_EQ(pTuplet->GetActualCount(), c.nDivision);
        EXPECT_EQ(pTuplet->GetNormalCount(), c.nValue);
        EXPECT_STREQ(pOtherTriplet->GetText().GetString(), c.bOthersRelabelled ? c.text : "3");
        EXPECT_STREQ(pQuintuplet->GetText().GetString(), "5");
    }
}

// The dialog's hide box goes to this tuplet alone, or with the symbol scope to the run of like
// tuplets that starts at it on its staff; a triplet of another part or a quintuplet keeps its state.
TEST_F(SymbolPropertyDlgTest, TupletShownStateGoesToTheTupletOrItsRunOfLikeTuplets)
{
    for (const int nScope :
        { CTupletPropertiesDlg::kScopeThisSymbol, CTupletPropertiesDlg::kScopeAllSymbols }) {
        SCOPED_TRACE(nScope);
        // The four tuplets differ from the opened one in a single respect each: the next bar's
        // triplet is like it and on its staff, one triplet lies in another part, and the
        // quintuplet follows on the same staff with other numbers. Only the first of these may
        // follow the opened tuplet, and only under the symbol scope.
        CTupletChunkData* pTuplet = AddTuplet(0, 1, 3, 2, "3");
        CTupletChunkData* pNextTriplet = AddTuplet(0, 2, 3, 2, "3");
        CTupletChunkData* pOtherPart = AddTuplet(1, 1, 3, 2, "3");
        CTupletChunkData* pQuintuplet = AddTuplet(0, 3, 5, 4, "5");
        test::ModalCloser closer([&](QWidget* pModal) {
            // Both calls take effect whether or not the control is enabled, unlike a simulated
            // click, which a disabled box would ignore.
            PropertyChild<QCheckBox>(pModal, "hideSymbolCheckBox")->setChecked(true);
            PropertyChild<QComboBox>(pModal, "symbolScopeCombo")->setCurrentIndex(nScope);
            PropertyButton(pModal, QDialogButtonBox::Ok);
        });
        EXPECT_TRUE(OpenTupletProperties(pTuplet, &edit.Score(), &edit.transaction));
        EXPECT_TRUE(pTuplet->IsHidden());
        EXPECT_EQ(pNextTriplet->IsHidden(), nScope == CTupletPropertiesDlg::kScopeAllSymbols);
        EXPECT_FALSE(pOtherPart->IsHidden());
        EXPECT_FALSE(pQuintuplet->IsHidden());
        // One undo step gives every tuplet its shown state back.
        ASSERT_TRUE(edit.stack.Undo());
        EXPECT_FALSE(pTuplet->IsHidden());
        EXPECT_FALSE(pNextTriplet->IsHidden());
    }
}

// Runs the shared range dialog directly, without an opener or a symbol. Start and end must keep
// their order, rising or falling according to the two flags; when a change would break it, the
// value just moved stays and the other is pulled to it. An accelerando from 120 to 150 whose end
// is dragged to 110 becomes 110 to 110.
TEST_F(SymbolPropertyDlgTest, RangeValuesKeepTheirOrderAndTheMovedOneWins)
{
    const struct
    {
        const char* name;
        bool bEndNotBelowStart;
        // Object name of the control to move, either a slider or a number box. Both kinds must
        // lead to the same pair of values in the number boxes.
        const char* moved;
        int nValue;
        int nStart;
        int nEnd;
    } cases[] = {
        { "accelerando end dragged below the start", true, "slider2", 110, 110, 110 },
        { "accelerando start typed above the end", true, "spinBoxStart", 300, 300, 300 },
        { "accelerando end raised", true, "slider2", 250, 120, 250 },
        { "decrescendo end raised above the start", false, "spinBoxEnd", 180, 180, 180 },
        { "decrescendo start lowered below the end", false, "slider1", 100, 100, 100 },
        { "decrescendo end lowered", false, "slider2", 50, 120, 50 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CDynaChunkPropDlg dialog;
        dialog.m_nMin = 15;
        dialog.m_nMax = 400;
        dialog.m_nStart = 120;
        // The starting pair suits the direction of the row: 120 to 150 when the end may not lie
        // below the start, 120 to 110 when it may not lie above.
        dialog.m_nEnd = c.bEndNotBelowStart ? 150 : 110;
        dialog.m_bEndNotBelowStart = c.bEndNotBelowStart;
        dialog.m_bEndNotAboveStart = !c.bEndNotBelowStart;
        test::ModalCloser closer([&](QWidget* pModal) {
            // Uses findChild directly because a miss is normal here: a name that belongs to a
            // number box gives null and leads to the other branch, without a recorded failure.
            if (auto* pSlider = pModal->findChild<QSlider*>(c.moved))
                pSlider->setValue(c.nValue);
            else
                PropertyChild<QSpinBox>(pModal, c.moved)->setValue(c.nValue);
            EXPECT_EQ(PropertyChild<QSpinBox>(pModal, "spinBoxStart")->value(), c.nStart);
            EXPECT_EQ(PropertyChild<QSpinBox>(pModal, "spinBoxEnd")->value(), c.nEnd);
            PropertyButton(pModal, QDialogButtonBox::Ok);
        });
        EXPECT_EQ(dialog.DoModal(), IDOK);
        EXPECT_EQ(dialog.m_nStart, c.nStart);
        EXPECT_EQ(dialog.m_nEnd, c.nEnd);
    }
}

// In the range dialog the reset is held back until OK, unlike the trill's and arpeggio's, which is
// written at once. The second half follows a future-files choice from the dialog into the settings
// and back into the controls.
TEST_F(SymbolPropertyDlgTest, RangeDefaultsAreStoredOnlyOnConfirmation)
{
    CMeasure* pMeasure = edit.Measure(0, 0, 2);
    CAccelerandoChunkData* pRitenuto = Recorded([&](CEditTransaction* pTransaction) {
        return CAccelerandoChunkData::Create(
            pTransaction, pMeasure, 0, pMeasure, 30000, CAccelerandoChunkData::KIND_RITENUTO);
    });
    ASSERT_NE(pRitenuto, nullptr);
    // Reset, then back to default: the factory values; Cancel stores nothing, OK stores them.
    for (const bool bConfirm : { false, true }) {
        SCOPED_TRACE(bConfirm);
        // The two ids hold the default start and end for a ritenuto. 90 and 20 differ from the
        // factory 100 and 50, so it can be told whether the reset was stored or dropped.
        settings.SetHiddenInt(1051, 90);
        settings.SetHiddenInt(1052, 20);
        test::ModalCloser closer([&](QWidget* pModal) {
            PropertyChild<QPushButton>(pModal, "btnResetDefaults")->click();
            PropertyChild<QPushButton>(pModal, "btnDefault")->click();
            EXPECT_EQ(PropertyChild<QSpinBox>(pModal, "spinBoxStart")->value(), 100);
            EXPECT_EQ(PropertyChild<QSpinBox>(pModal, "spinBoxEnd")->value(), 50);
            PropertyButton(pModal, bConfirm ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel);
        });
        EXPECT_EQ(OpenAccelerandoProperties(pRitenuto, &edit.Score(), &edit.transaction), bConfirm);
        EXPECT_EQ(closer.seenTitle(), QString("Ritenuto Properties"));
        EXPECT_EQ(settings.GetHiddenInt(1051), bConfirm ? 100 : 90);
        EXPECT_EQ(settings.GetHiddenInt(1052), bConfirm ? 50 : 20);
    }

    // A crescendo of 80 % to 150 % for future files; the next "Back to default" shows them.
    CCrescendoChunkData* pCrescendo = Recorded([&](CEditTransaction* pTransaction) {
        return CCrescendoChunkData::Create(
            pTransaction, pMeasure, 0, pMeasure, 30000, CDynamicCommonChunkData::KIND_CRESCENDO);
    });
    ASSERT_NE(pCrescendo, nullptr);
    {
        // The percentages reach the settings as they are, while the symbol keeps thousandths: 80
        // becomes 800 and 150 becomes 1500. The text is expected without its outer blanks.
        test::ModalCloser closer([&](QWidget* pModal) {
            PropertyChild<QSpinBox>(pModal, "spinBoxStart")->setValue(80);
            PropertyChild<QSpinBox>(pModal, "spinBoxEnd")->setValue(150);
            PropertyChild<QCheckBox>(pModal, "applyToLib")->setChecked(true);
            PropertyChild<QLineEdit>(pModal, "edit1")->setText("  cresc. poco a poco ");
            PropertyButton(pModal, QDialogButtonBox::Ok);
        });
        EXPECT_TRUE(OpenCrescendoProperties(pCrescendo, &edit.Score(), &edit.transaction));
    }
    EXPECT_EQ(settings.GetDialogInt(1028), 80);
    EXPECT_EQ(settings.GetDialogInt(1029), 150);
    EXPECT_EQ(pCrescendo->GetBeginPermill(), 800);
    EXPECT_EQ(pCrescendo->GetEndPermill(), 1500);
    EXPECT_STREQ(pCrescendo->GetUncommonName().GetString(), "cresc. poco a poco");
    // Moves the symbol away from 80 and 150, so that those numbers can appear in the boxes only
    // from the stored defaults. The Cancel then has to leave the symbol at 1000.
    pCrescendo->SetBeginPermill(1000);
    pCrescendo->SetEndPermill(1000);
    test::ModalCloser closer([&](QWidget* pModal) {
        PropertyChild<QPushButton>(pModal, "btnDefault")->click();
        EXPECT_EQ(PropertyChild<QSpinBox>(pModal, "spinBoxStart")->value(), 80);
        EXPECT_EQ(PropertyChild<QSpinBox>(pModal, "spinBoxEnd")->value(), 150);
        PropertyButton(pModal, QDialogButtonBox::Cancel);
    });
    EXPECT_FALSE(OpenCrescendoProperties(pCrescendo, &edit.Score(), &edit.transaction));
    EXPECT_EQ(pCrescendo->GetBeginPermill(), 1000);
}

// Each apply-to-all must reach the same kind in both parts and nothing else. Marks and hairpins
// share one opener but count as separate kinds: the marks must keep 1700 although the hairpins are
// set to 1600 afterwards.
TEST_F(SymbolPropertyDlgTest, RangeApplyToAllReachesTheKindInEveryPartAndLeavesTheOthers)
{
    // Per part: an accelerando and a ritenuto, a crescendo and a decrescendo mark, a crescendo and
    // a decrescendo hairpin, a slur.
    const auto add = [&](int nPart, auto create) {
        // The spanner runs within bar 1 of the given part. The create argument is any callable
        // that takes the transaction and the measure, so one helper serves three symbol classes.
        CMeasure* pMeasure = edit.Measure(nPart, 0, 1);
        return Recorded([&](CEditTransaction* pTransaction) { return create(pTransaction, pMeasure); });
    };
    std::vector<CAccelerandoChunkData*> accelerandos;
    std::vector<CAccelerandoChunkData*> ritenutos;
    std::vector<CCrescendoChunkData*> crescendos;
    std::vector<CCrescendoChunkData*> decrescendos;
    std::vector<CHairpinChunkData*> hairpins;
    std::vector<CHairpinChunkData*> closingHairpins;
    std::vector<CSlurChunkData*> slurs;
    for (int nPart : { 0, 1 }) {
        // Each pair holds a pointer to the list to fill and the kind to create. The inner function
        // copies nKind through an initialiser, since capturing a structured binding by name is not
        // allowed before C++20.
        for (const auto& [list, nKind] :
            { std::pair { &accelerandos, CAccelerandoChunkData::KIND_ACCELERANDO },
                std::pair { &ritenutos, CAccelerandoChunkData::KIND_RITENUTO } })
            list->push_back(add(nPart, [nKind = nKind](CEditTransaction* t, CMeasure* m) {
                return CAccelerandoChunkData::Create(t, m, 0, m, 30000, nKind);
            }));
        for (const auto& [list, nKind] : { std::pair { &crescendos, CDynamicCommonChunkData::KIND_CRESCENDO },
                 std::pair { &decrescendos, CDynamicCommonChunkData::KIND_DECRESCENDO } })
            list->push_back(add(nPart, [nKind = nKind](CEditTransaction* t, CMeasure* m) {
                return CCrescendoChunkData::Create(t, m, 0, m, 30000, nKind);
            }));
        for (const auto& [list, nKind] : { std::pair { &hairpins, CDynamicCommonChunkData::KIND_CRESCENDO },
                 std::pair { &closingHairpins, CDynamicCommonChunkData::KIND_DECRESCENDO } })
            list->push_back(add(nPart, [nKind = nKind](CEditTransaction* t, CMeasure* m) {
                return CHairpinChunkData::Create(t, m, 0, m, 30000, nKind);
            }));
        slurs.push_back(AddSlur(nPart, 2));
    }
    // The ends of the opposite kinds are read before the dialogs run, so the later comparison does
    // not depend on the value a new spanner happens to start with.
    const std::vector<int> ritenutoEnds { ritenutos[0]->GetEnd(), ritenutos[1]->GetEnd() };
    const std::vector<int> decrescendoEnds { decrescendos[0]->GetEndPermill(),
        decrescendos[1]->GetEndPermill() };
    const std::vector<int> closingEnds { closingHairpins[0]->GetEndPermill(),
        closingHairpins[1]->GetEndPermill() };
    // Sets only the end value and ticks check1, the apply-to-all box. The start value is left as
    // the dialog shows it.
    const auto applyAll = [](int nEnd) {
        return [nEnd](QWidget* pModal) {
            PropertyChild<QSpinBox>(pModal, "spinBoxEnd")->setValue(nEnd);
            PropertyChild<QCheckBox>(pModal, "check1")->setChecked(true);
            PropertyButton(pModal, QDialogButtonBox::Ok);
        };
    };
    // Taken after the setup, because the recorded spanners above may already have put steps on the
    // stack.
    const int nSteps = edit.stack.GetCount();
    {
        test::ModalCloser closer(applyAll(190));
        EXPECT_TRUE(OpenAccelerandoProperties(accelerandos[0], &edit.Score(), &edit.transaction));
    }
    {
        // Opened on the mark in part 1, while the accelerando was opened in part 0, so the spread
        // over the score is tried from either part.
        test::ModalCloser closer(applyAll(170));
        EXPECT_TRUE(OpenCrescendoProperties(crescendos[1], &edit.Score(), &edit.transaction));
    }
    {
        test::ModalCloser closer(applyAll(160));
        EXPECT_TRUE(OpenCrescendoProperties(hairpins[0], &edit.Score(), &edit.transaction));
    }
    {
        test::ModalCloser closer([](QWidget* pModal) {
            PropertyChild<QSpinBox>(pModal, "spinBoxEnd")->setValue(40);
            PropertyChild<QCheckBox>(pModal, "check1")->setChecked(true);
            PropertyChild<QCheckBox>(pModal, "none")->setChecked(true);
            PropertyButton(pModal, QDialogButtonBox::Ok);
        });
        EXPECT_TRUE(OpenSlurProperties(slurs[1], &edit.Score(), &edit.transaction));
    }
    // Four dialogs were confirmed and several symbols changed in each, yet only four steps may
    // have been added.
    EXPECT_EQ(edit.stack.GetCount(), nSteps + 4) << "one step per confirmation";
    for (std::size_t p = 0; p < 2; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(accelerandos[p]->GetEnd(), 190);
        EXPECT_EQ(ritenutos[p]->GetEnd(), ritenutoEnds[p]) << "another kind";
        EXPECT_EQ(crescendos[p]->GetEndPermill(), 1700);
        EXPECT_EQ(decrescendos[p]->GetEndPermill(), decrescendoEnds[p]) << "another kind";
        EXPECT_EQ(hairpins[p]->GetEndPermill(), 1600);
        EXPECT_EQ(closingHairpins[p]->GetEndPermill(), closingEnds[p]) << "another kind";
        EXPECT_EQ(slurs[p]->GetExtendDuration(), 40);
        EXPECT_TRUE(slurs[p]->IsExtendMarked());
    }
}

// A change to a mark or hairpin also goes to the matching one at the same place on the part's
// other staff, unless the document property restricts it to the active staff. Both settings are
// tried with the same symbols.
TEST_F(SymbolPropertyDlgTest, DynamicsChangesReachTheTwinOnTheOtherStaffUnlessKeptToTheActiveStaff)
{
    // A forte and a hairpin on both staves of part 0 in bar 3, and a forte of another kind beside.
    CMeasure* pUpper = edit.Measure(0, 0, 3);
    CMeasure* pLower = edit.Measure(0, 1, 3);
    const auto forte = [&](CMeasure* pMeasure, int nKind) {
        return Recorded([&](CEditTransaction* pTransaction) {
            return CDynaSymbolChunk::Insert(pTransaction, pMeasure, nKind, 1000);
        });
    };
    const auto hairpin = [&](CMeasure* pMeasure) {
        return Recorded([&](CEditTransaction* pTransaction) {
            return CHairpinChunkData::Create(
                pTransaction, pMeasure, 0, pMeasure, 30000, CDynamicCommonChunkData::KIND_CRESCENDO);
        });
    };
    CDynaSymbolChunk* pForte = forte(pUpper, 9);
    CDynaSymbolChunk* pTwin = forte(pLower, 9);
    // The same kind of mark on the lower staff but one bar later. It must keep 100 in both rounds,
    // since kind and staff alone do not make it a twin.
    CDynaSymbolChunk* pOther = forte(edit.Measure(0, 1, 4), 9);
    CRelativeDynamicChunkData* pHairpin = hairpin(pUpper);
    CRelativeDynamicChunkData* pTwinHairpin = hairpin(pLower);
    const auto setEnd = [](int nValue) {
        return [nValue](QWidget* pModal) {
            PropertyChild<QSpinBox>(pModal, "spinBoxEnd")->setValue(nValue);
            // Apply-to-all is switched off explicitly, so a change that arrives on the other staff
            // can come only from the pairing.
            PropertyChild<QCheckBox>(pModal, "check1")->setChecked(false);
            PropertyButton(pModal, QDialogButtonBox::Ok);
        };
    };
    for (const int nActiveOnly : { 0, 1 }) {
        SCOPED_TRACE(nActiveOnly);
        // 1 keeps changes to the active staff and 0 lets them reach the twin. The values are then
        // put back to 100 percent for the marks and 1000 thousandths for the twin hairpin, because
        // the first round has changed them.
        edit.document.SetPropertyInt(8388, nActiveOnly);
        for (CDynaSymbolChunk* pMark : { pForte, pTwin, pOther })
            pMark->ChangeVolume(nullptr, 100);
        pTwinHairpin->ChangeBeginEnd(nullptr, 1000, 1000);
        {
            test::ModalCloser closer(setEnd(60));
            EXPECT_TRUE(OpenDynamicMarkProperties(pForte, &edit.Score(), &edit.transaction));
        }
        {
            test::ModalCloser closer(setEnd(150));
            EXPECT_TRUE(OpenCrescendoProperties(pHairpin, &edit.Score(), &edit.transaction));
        }
        EXPECT_EQ(pForte->GetSymbolValue(), 60);
        EXPECT_EQ(pTwin->GetSymbolValue(), nActiveOnly ? 100 : 60);
        EXPECT_EQ(pOther->GetSymbolValue(), 100) << "another bar";
        EXPECT_EQ(pHairpin->GetEndPermill(), 1500);
        EXPECT_EQ(pTwinHairpin->GetEndPermill(), nActiveOnly ? 1000 : 1500);
    }
}

// Slur and tempo word open the same range dialog with only an end value, and its "none" box takes
// a different meaning in each. For the slur it marks the symbol and leaves the number alone; for a
// tempo word it means that the word has no tempo of its own.
TEST_F(SymbolPropertyDlgTest, SlurNoneAndTempoWithoutTempoUseTheSameBox)
{
    CSlurChunkData* pSlur = AddSlur(0, 1);
    ASSERT_NE(pSlur, nullptr);
    pSlur->SetExtendDuration(30, true);
    {
        test::ModalCloser closer([&](QWidget* pModal) {
            // A slur has no start value, so that slider is hidden. isVisibleTo asks about the
            // control in relation to the dialog, so the answer does not depend on whether the
            // dialog itself is on screen.
            EXPECT_FALSE(PropertyChild<QSlider>(pModal, "slider1")->isVisibleTo(pModal));
            EXPECT_TRUE(PropertyChild<QSlider>(pModal, "slider2")->isEnabled());
            PropertyChild<QCheckBox>(pModal, "none")->setChecked(true);
            // Ticking the box greys the slider but leaves the number box in use.
            EXPECT_FALSE(PropertyChild<QSlider>(pModal, "slider2")->isEnabled());
            EXPECT_TRUE(PropertyChild<QSpinBox>(pModal, "spinBoxEnd")->isEnabled());
            PropertyChild<QCheckBox>(pModal, "check1")->setChecked(false);
            PropertyButton(pModal, QDialogButtonBox::Ok);
        });
        EXPECT_TRUE(OpenSlurProperties(pSlur, &edit.Score(), &edit.transaction));
    }
    EXPECT_TRUE(pSlur->IsExtendMarked());
    // The 30 set before the dialog opened is still there, although the box was ticked and
    // confirmed.
    EXPECT_EQ(pSlur->GetExtendDuration(), 30);

    CTempoSymbolChunk* pTempo
        = CTempoSymbolChunk::Insert(nullptr, edit.Measure(0, 0, 3), 4, 0, edit.transaction.NewObjectId());
    ASSERT_NE(pTempo, nullptr);
    // A value of 0 stands for no own tempo. The dialog then shows the score's default quarter
    // tempo, limited to 20 to 400, with the box ticked; confirming it that way must write 0 and
    // not the number on display.
    pTempo->SetSymbolValue(0);
    const int nScoreTempo = edit.Score().GetDefaultQuarterTempo();
    test::ModalCloser closer([&](QWidget* pModal) {
        EXPECT_EQ(
            PropertyChild<QSpinBox>(pModal, "spinBoxEnd")->value(), std::min(400, std::max(20, nScoreTempo)));
        auto* pNone = PropertyChild<QCheckBox>(pModal, "none");
        EXPECT_TRUE(pNone->isChecked());
        EXPECT_EQ(pNone->text(), QString("Back to default"));
        PropertyButton(pModal, QDialogButtonBox::Ok);
    });
    EXPECT_TRUE(OpenTempoWordProperties(pTempo, &edit.Score(), &edit.transaction));
    EXPECT_EQ(pTempo->GetSymbolValue(), 0);
}

// A barline or document that has no use for an option greys its controls, and OK must then leave
// the stored value alone. The rows combine a barline kind, a break code and the document's
// play-as-written switch, and list which controls stay enabled and what is stored afterwards.
TEST_F(SymbolPropertyDlgTest, MeasurePropertiesDisableWhatTheBarlineAndDocumentDoNotOffer)
{
    struct Case
    {
        const char* name;
        int nKind;
        int nBreak;
        int nPlayAsWritten;
        std::function<void(QWidget*)> edit;
        bool bRepeatEnabled;
        bool bPlaybackEnabled;
        // The column starts with 1 in each row. Choosing playback index 1 stores 0; where the
        // document plays bars as written the combo is greyed and the 1 has to remain.
        int nFullLength;
        int nBreakAfter;
    };
    const Case cases[] = {
        { "plain barline", CBarlineChunk::KIND_SINGLE, 0, 0,
            [](QWidget* pModal) { PropertyChild<QComboBox>(pModal, "playbackCombo")->setCurrentIndex(1); },
            false, true, 0, 0 },
        { "bars play as written", CBarlineChunk::KIND_START_REPEAT, 0, 1,
            [](QWidget* pModal) { PropertyChild<QComboBox>(pModal, "playbackCombo")->setCurrentIndex(0); },
            true, false, 1, 0 },
        { "default clears a page break", CBarlineChunk::KIND_END_START_REPEAT, CBarlineChunk::BREAK_PAGE, 0,
            [](QWidget* pModal) {
                // A stored page break shows as entry 1 of the layout list. Going back to entry 0
                // must write the code 0, so the break is removed.
                EXPECT_EQ(PropertyChild<QComboBox>(pModal, "pageLayoutCombo")->currentIndex(), 1);
                PropertyChild<QComboBox>(pModal, "pageLayoutCombo")->setCurrentIndex(0);
            },
            true, true, 1, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSystem* pColumn = edit.Manager(0).GetSystem(1);
        CBarlineChunk* pBarline = pColumn->GetEndBarline();
        pBarline->SetKind(c.nKind);
        // The count of 2 must come through in each row, including the plain barline, whose repeat
        // combo is greyed.
        pBarline->SetRepeatCount(2);
        pBarline->SetParam(CBarlineChunk::PARAM_BREAK, c.nBreak);
        pColumn->SetParam(CSystem::PARAM_FULL_LENGTH, 1);
        edit.document.SetPropertyInt(CSystem::PROP_PLAY_AS_WRITTEN, c.nPlayAsWritten);
        test::ModalCloser closer([&](QWidget* pModal) {
            EXPECT_EQ(PropertyChild<QComboBox>(pModal, "repeatCombo")->isEnabled(), c.bRepeatEnabled);
            EXPECT_EQ(PropertyChild<QLabel>(pModal, "repeatLabel")->isEnabled(), c.bRepeatEnabled);
            EXPECT_EQ(PropertyChild<QComboBox>(pModal, "playbackCombo")->isEnabled(), c.bPlaybackEnabled);
            EXPECT_FALSE(PropertyChild<QCheckBox>(pModal, "splitCheckBox")->isEnabled());
            c.edit(pModal);
            PropertyButton(pModal, QDialogButtonBox::Ok);
        });
        EXPECT_TRUE(OpenBarlineProperties(pBarline, &edit.transaction, false));
        EXPECT_EQ(pBarline->GetRepeatCount(), 2);
        EXPECT_EQ(pColumn->GetParam(CSystem::PARAM_FULL_LENGTH), c.nFullLength);
        EXPECT_EQ(pBarline->GetBreakCode(), c.nBreakAfter);
    }
    edit.document.SetPropertyInt(CSystem::PROP_PLAY_AS_WRITTEN, 0);
}

// Two rules about leaving data alone: a cancelled change adds no undo step and does not touch the
// barline, and a repeat count outside the list survives an OK.
TEST_F(SymbolPropertyDlgTest, MeasurePropertiesKeepARepeatCountTheListDoesNotOfferAndCancelLeavesNoStep)
{
    CSystem* pColumn = edit.Manager(0).GetSystem(1);
    CBarlineChunk* pBarline = pColumn->GetEndBarline();
    // A repeat barline is needed here, since the repeat combo is greyed for a plain one.
    pBarline->SetKind(CBarlineChunk::KIND_START_REPEAT);
    const int nSteps = edit.stack.GetCount();
    {
        test::ModalCloser closer([](QWidget* pModal) {
            PropertyChild<QCheckBox>(pModal, "invisibleCheckBox")->setChecked(true);
            PropertyButton(pModal, QDialogButtonBox::Cancel);
        });
        EXPECT_FALSE(OpenBarlineProperties(pBarline, &edit.transaction, true));
    }
    EXPECT_EQ(edit.stack.GetCount(), nSteps);
    EXPECT_FALSE(pBarline->IsHidden());

    // The list starts at a count of 2, so the index is the count minus 2: 2 is entry 0 and 8 is
    // entry 6. A count of 12 or 0 has no entry and shows as index -1. With nothing selected, OK
    // must keep the stored number instead of writing one from the list.
    struct Case
    {
        int nStored;
        int nShownIndex;
        int nAfterOk;
    };
    for (const Case& c : { Case { 2, 0, 2 }, Case { 8, 6, 8 }, Case { 12, -1, 12 }, Case { 0, -1, 0 } }) {
        SCOPED_TRACE(c.nStored);
        pBarline->SetRepeatCount(c.nStored);
        test::ModalCloser closer([&](QWidget* pModal) {
            EXPECT_EQ(PropertyChild<QComboBox>(pModal, "repeatCombo")->currentIndex(), c.nShownIndex);
            PropertyButton(pModal, QDialogButtonBox::Ok);
        });
        EXPECT_TRUE(OpenBarlineProperties(pBarline, &edit.transaction, true));
        EXPECT_EQ(pBarline->GetRepeatCount(), c.nAfterOk);
    }
}

// After the start dialog the end tool is chosen next, whether the dialog was confirmed or
// cancelled, and after an end is marked the start tool comes back. The callback collects the tool
// ids in order, so one comparison at the end covers the three calls.
TEST_F(SymbolPropertyDlgTest, AlternateEndingToolsTakeTurnsWhateverTheDialogAnswers)
{
    CBarlineChunk* pBarline = edit.Manager(0).GetSystem(2)->GetEndBarline();
    std::vector<int> tools;
    const auto selectTool = [&](int nTool) { tools.push_back(nTool); };
    {
        test::ModalCloser closer([](QWidget* pModal) {
            PropertyChild<QCheckBox>(pModal, "endingCheckBox2")->setChecked(true);
            PropertyButton(pModal, QDialogButtonBox::Cancel);
        });
        EXPECT_FALSE(OpenAlternateEndingStart(pBarline, &edit.transaction, selectTool));
    }
    EXPECT_EQ(pBarline->GetEndingNumbers(), 0U);
    {
        test::ModalCloser closer([](QWidget* pModal) {
            PropertyChild<QCheckBox>(pModal, "endingCheckBox1")->setChecked(true);
            PropertyChild<QCheckBox>(pModal, "endingCheckBox3")->setChecked(true);
            PropertyButton(pModal, QDialogButtonBox::Ok);
        });
        EXPECT_TRUE(OpenAlternateEndingStart(pBarline, &edit.transaction, selectTool));
    }
    // Each ending is one bit, with ending 1 as the lowest: endings 1 and 3 give 1 plus 4, which is
    // 5.
    EXPECT_EQ(pBarline->GetEndingNumbers(), 5U);
    MarkAlternateEndingEnd(edit.Manager(0).GetSystem(3)->GetEndBarline(), &edit.transaction, selectTool);
    EXPECT_TRUE(edit.Manager(0).GetSystem(3)->GetEndBarline()->IsEndingEnd());
    EXPECT_EQ(tools, std::vector<int>({ TOOL_ALT_ENDING_END, TOOL_ALT_ENDING_END, TOOL_ALT_ENDING_START }));
}

// Accepted are 1 to 100 systems and 1 to 10 measures per system, with both ends included in the
// rows. Unlike the trill's level box, a typed number outside the limits is not silently pulled in:
// it must reach the check on OK, which refuses it with a message.
TEST_F(SymbolPropertyDlgTest, EmptyPagesRefuseCountsOutsideTheirLimits)
{
    const struct
    {
        const char* systems;
        const char* measures;
        bool bAccepted;
    } cases[] = { { "0", "4", false }, { "101", "4", false }, { "2", "11", false }, { "2", "0", false },
        { "100", "10", true }, { "1", "1", true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.systems) + " x " + c.measures);
        CAddEmptyPagesDlg dialog;
        QString message;
        test::ModalCloser closer([&](QWidget* pModal) {
            dynamic_cast<QMQtSpinBox*>(PropertyChild<QSpinBox>(pModal, "systemsSpinBox"))
                ->GetLineEdit()
                ->setText(c.systems);
            dynamic_cast<QMQtSpinBox*>(PropertyChild<QSpinBox>(pModal, "measuresSpinBox"))
                ->GetLineEdit()
                ->setText(c.measures);
            // Set up in the accepted rows too. No message box opens there, so the text read from
            // it stays empty, and that is what the check on the message relies on.
            test::ModalCloser box([](QWidget* pBox) { test::ModalCloser::closeWidget(pBox); });
            PropertyButton(pModal, QDialogButtonBox::Ok);
            message = box.seenText();
            // An accepted dialog has already closed itself. Only a refused one is still visible
            // and needs Cancel to end the modal run.
            if (pModal->isVisible())
                PropertyButton(pModal, QDialogButtonBox::Cancel);
        });
        EXPECT_EQ(dialog.DoModal(), c.bAccepted ? IDOK : IDCANCEL);
        EXPECT_EQ(message.isEmpty(), c.bAccepted) << message.toStdString();
        if (c.bAccepted) {
            EXPECT_EQ(dialog.m_nSystems, std::atoi(c.systems));
            EXPECT_EQ(dialog.m_nMeasuresPerSystem, std::atoi(c.measures));
        } else {
            // Only the beginning is compared, because the upper limit that follows differs between
            // the two boxes.
            EXPECT_TRUE(message.startsWith("Please enter an integer between 1 and")) << message.toStdString();
        }
    }
}

// Checks the dictionary in the program's resources as raw bytes, as parsed entries and in its text
// encoding, so an edit to the data that drops terms or changes line ends shows up here.
TEST_F(SymbolPropertyDlgTest, TheExpressionDictionaryHoldsItsFourSections)
{
    QFile file(":/expressions.mdt");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The line patterns below look for a bare line feed on either side of a line, so a carriage
    // return in the data would make them miss.
    EXPECT_FALSE(bytes.contains('\r'));
    const std::vector<TExpressionEntry> entries = CExpressionDlg::ParseExpressions(bytes);
    int counts[4] = {};
    for (const TExpressionEntry& entry : entries) {
        // The language number is used directly as an index, so it must lie between 0 and 3; the
        // four counts below stand in that order.
        ++counts[entry.nLanguage];
        EXPECT_FALSE(entry.strWord.IsEmpty());
        // Terms in the English section carry no meaning of their own. Entries of the other
        // languages must have one.
        EXPECT_EQ(entry.strDefinition.IsEmpty(), entry.nLanguage == CExpressionDlg::LANGUAGE_ENGLISH)
            << entry.strWord.GetString();
    }
    EXPECT_EQ(std::vector<int>(counts, counts + 4), std::vector<int>({ 145, 66, 28, 212 }));
    for (const char* line : { "@Italian\n", "\n@German\n", "\n@French\n", "\n@English\n",
             "\ncon brio|with brilliance or vivacity\n", "\ncantabile|in a singing style\n" })
        EXPECT_TRUE(bytes.contains(line)) << line;
    // The conversion is repeated with the system's iconv tool and must agree with Qt's reading of
    // the bytes as Latin-1. Where the tool cannot be started, this part is skipped and the test
    // does not fail.
    QProcess iconv;
    iconv.start("iconv", { "-f", "ISO-8859-1", "-t", "UTF-8" });
    if (iconv.waitForStarted()) {
        iconv.write(bytes);
        // Ends the tool's input. Without it iconv would go on waiting for more bytes and the wait
        // below would run out.
        iconv.closeWriteChannel();
        ASSERT_TRUE(iconv.waitForFinished());
        EXPECT_EQ(iconv.exitCode(), 0);
        EXPECT_EQ(QString::fromUtf8(iconv.readAllStandardOutput()), QString::fromLatin1(bytes));
    }
}

// The input mixes odd lines on purpose. Terms before a header belong to language 0, headers are
// read without regard to case, and blanks around a line are cut off. A line without a bar becomes
// a meaning with an empty word. Two lines stand before the first header but only one entry with
// language 0 comes out, so the total is 5 and not 6.
TEST_F(SymbolPropertyDlgTest, ExpressionsParseLeniently)
{
    const std::vector<TExpressionEntry> entries
        = CExpressionDlg::ParseExpressions("no|\nlento|slow\n@GERMAN\n  zart|tenderly  \nonly a "
                                           "meaning\n@klingon\nsehr|very\n@French\ncome|as\n");
    ASSERT_EQ(entries.size(), 5U);
    EXPECT_EQ(entries[0].nLanguage, 0);
    EXPECT_STREQ(entries[1].strDefinition.GetString(), "tenderly");
    EXPECT_EQ(entries[1].nLanguage, 1);
    EXPECT_STREQ(entries[2].strWord.GetString(), "");
    EXPECT_STREQ(entries[2].strDefinition.GetString(), "only a meaning");
    // The line after "@klingon" still counts as German, the language in force before it. The
    // French header that follows is known and moves the number on to 2.
    EXPECT_EQ(entries[3].nLanguage, 1) << "an unknown header keeps the language";
    EXPECT_EQ(entries[4].nLanguage, 2);
}

// Walks through the four language buttons in one dialog. Each refills the list with its own number
// of terms while the typed text stays, and the meaning shown follows the text within the chosen
// language.
TEST_F(SymbolPropertyDlgTest, TheExpressionDialogShowsTheMeaningOfTheTermInItsLanguage)
{
    const auto combo = [](QWidget* pModal) { return PropertyChild<QComboBox>(pModal, "combo1"); };
    const auto meaning = [](QWidget* pModal) { return PropertyChild<QLabel>(pModal, "definition")->text(); };
    // The last language is a static member and outlives the dialog, so it is set here to make the
    // start independent of tests that ran before.
    CExpressionDlg::s_nExpressionLanguage = CExpressionDlg::LANGUAGE_ENGLISH;
    {
        CExpressionDlg dialog;
        dialog.m_strText = "Cantabile";
        test::ModalCloser closer([&](QWidget* pModal) {
            EXPECT_TRUE(PropertyChild<QRadioButton>(pModal, "radio1")->isChecked());
            EXPECT_EQ(combo(pModal)->count(), 145);
            // The term matches the dictionary's "cantabile" although it begins with a capital, and
            // the text keeps the spelling it came with. The dialog opens on the first language for
            // it, not on the remembered English.
            EXPECT_EQ(combo(pModal)->currentText(), QString("Cantabile"));
            EXPECT_EQ(meaning(pModal), QString("in a singing style"));
            // German: its terms in file order; a German term shows its meaning.
            PropertyChild<QRadioButton>(pModal, "radio2")->click();
            EXPECT_EQ(combo(pModal)->count(), 66);
            EXPECT_EQ(combo(pModal)->itemText(0), QString("aber"));
            combo(pModal)->setEditText("zart");
            EXPECT_EQ(meaning(pModal), QString("tenderly, delicately"));
            // "sehr" stays in the edit line through the switch to French and then to English, and
            // it is this text that OK returns.
            combo(pModal)->setEditText("sehr");
            PropertyChild<QRadioButton>(pModal, "radio3")->click();
            EXPECT_EQ(combo(pModal)->count(), 28);
            EXPECT_EQ(combo(pModal)->currentText(), QString("sehr"));
            PropertyChild<QRadioButton>(pModal, "radio4")->click();
            EXPECT_EQ(combo(pModal)->count(), 212);
            PropertyButton(pModal, QDialogButtonBox::Ok);
        });
        EXPECT_EQ(dialog.DoModal(), IDOK);
        EXPECT_STREQ(dialog.m_strText.GetString(), "sehr");
    }
    // English was the last button chosen before OK. The next dialog nevertheless opens on the
    // first button, because it too comes with a text, and a text the dictionary does not know
    // shows an empty meaning.
    EXPECT_EQ(CExpressionDlg::s_nExpressionLanguage, CExpressionDlg::LANGUAGE_ENGLISH) << "kept for the run";
    CExpressionDlg dialog;
    dialog.m_strText = "molto rit. al fine?";
    test::ModalCloser closer([&](QWidget* pModal) {
        EXPECT_TRUE(PropertyChild<QRadioButton>(pModal, "radio1")->isChecked());
        EXPECT_EQ(meaning(pModal), QString());
        PropertyButton(pModal, QDialogButtonBox::Cancel);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
}

// Two ways to end without a new expression: OK with an empty text and Cancel with a text typed in.
// Both must answer false. Nothing is recorded during the setup, so the undo stack has to be empty
// at the end and the saved bytes unchanged.
TEST_F(SymbolPropertyDlgTest, AnEmptyExpressionChangesNothing)
{
    CMeasure* pMeasure = edit.Measure(1, 0, 2);
    const std::vector<BYTE> saved = edit.Save();
    for (const bool bConfirm : { true, false }) {
        test::ModalCloser closer([&](QWidget* pModal) {
            PropertyChild<QComboBox>(pModal, "combo1")->setEditText(bConfirm ? "" : "dolce");
            PropertyButton(pModal, bConfirm ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel);
        });
        EXPECT_FALSE(InsertExpression(pMeasure, 4000, &edit.transaction));
    }
    EXPECT_EQ(edit.Save(), saved);
    EXPECT_EQ(edit.stack.GetCount(), 0);
}

// The same dialog serves rests and notes and shows only what suits the target. A rest offers the
// fermata tab alone, the head group appears from the quarter on, and the half-beam choice appears
// for the eighth but is greyed because the note has no beam.
TEST_F(SymbolPropertyDlgTest, TheNoteDialogOffersWhatTheNoteOrRestHas)
{
    CMeasure* pMeasure = edit.Measure(0, 0, 1);
    struct Case
    {
        const char* name;
        // A rest is passed as itself, while a stem is passed through its note.
        CChunk* pTarget;
        QStringList tabs;
        bool bHeadGroup;
        bool bHalfBeamShown;
        bool bHalfBeamEnabled;
    };
    // The voices are created while the table is filled, 4000 apart in one bar, so the four targets
    // exist together before the first dialog opens.
    const Case cases[] = {
        { "rest", AddVoice(pMeasure, 0, 4, true), { "Fermata" }, false, false, false },
        { "whole note", NoteOf(AddVoice(pMeasure, 4000, 2, false)),
            { "Staccato", "Tenuto", "Accents", "Fermata" }, false, false, false },
        { "quarter", NoteOf(AddVoice(pMeasure, 8000, 4, false)),
            { "Staccato", "Tenuto", "Accents", "Fermata" }, true, false, false },
        { "unbeamed eighth", NoteOf(AddVoice(pMeasure, 12000, 5, false)),
            { "Staccato", "Tenuto", "Accents", "Fermata" }, true, true, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ModalCloser closer([&](QWidget* pModal) {
            auto* pTabs = PropertyChild<QTabWidget>(pModal, "tabWidget");
            QStringList tabs;
            for (int i = 0; i < pTabs->count(); ++i)
                tabs << pTabs->tabText(i);
            EXPECT_EQ(tabs, c.tabs);
            EXPECT_EQ(PropertyChild<QWidget>(pModal, "headGroup")->isVisibleTo(pModal), c.bHeadGroup);
            EXPECT_EQ(PropertyChild<QWidget>(pModal, "halfBeamCombo")->isVisibleTo(pModal), c.bHalfBeamShown);
            if (c.bHalfBeamShown) {
                EXPECT_EQ(PropertyChild<QWidget>(pModal, "halfBeamCombo")->isEnabled(), c.bHalfBeamEnabled);
            }
            EXPECT_FALSE(PropertyChild<QWidget>(pModal, "amountSlider")->isEnabled()) << "no mark present";
            // Changes the head choice although its group is hidden. The head shape of the whole
            // note must still be 0 after OK, so a hidden control's value may not be written.
            if (!c.bHeadGroup)
                PropertyChild<QComboBox>(pModal, "headCombo")->setCurrentIndex(3);
            PropertyButton(pModal, QDialogButtonBox::Ok);
        });
        EXPECT_TRUE(OpenNoteProperties(c.pTarget, &edit.Score(), &edit.transaction));
        if (auto* pNote = dynamic_cast<CNoteChunk*>(c.pTarget)) {
            EXPECT_EQ(pNote->GetHeadShape(), 0);
        }
    }
    // No closer is active at this point, so both calls must answer false without opening a dialog.
    // A key signature is a valid chunk but neither note nor rest, and null is refused in the same
    // way.
    EXPECT_FALSE(OpenNoteProperties(Key(), &edit.Score(), &edit.transaction));
    EXPECT_FALSE(OpenNoteProperties(nullptr, &edit.Score(), &edit.transaction));
}

// The amount byte holds the number in its lower seven bits and a don't-use flag in the top bit.
// The dialog must show both, keep both through an OK, and leave the values of marks that the note
// does not have as they were.
TEST_F(SymbolPropertyDlgTest, NoteAmountsKeepTheirDontUseBitAndAbsentMarksStayAlone)
{
    auto* pStem = dynamic_cast<CStemChunk*>(AddVoice(edit.Measure(0, 0, 2), 0, 5, false));
    TArticulations marks = pStem->GetArticulations();
    marks.bytes[TArticulations::TENUTO] = -1;
    // 158 is 128 for the flag plus 30 for the amount. A tenuto counts from 100, so the box shows
    // 130 and the don't-use box is ticked. The byte is signed and would read back as -98, which is
    // why the checks mask it with 0xFF.
    marks.bytes[TArticulations::TENUTO_LENGTH] = std::int8_t(158);
    marks.bytes[TArticulations::STACCATO_LENGTH] = 40;
    marks.bytes[TArticulations::TURN] = -1;
    marks.bytes[TArticulations::MORDENT] = -1;
    marks.bytes[TArticulations::UPPER_ALTERATION] = std::int8_t(128);
    marks.bytes[TArticulations::LOWER_ALTERATION] = 32;
    pStem->SetArticulations(marks);
    settings.SetHiddenInt(1068, 77);
    test::ModalCloser closer([&](QWidget* pModal) {
        auto* pTabs = PropertyChild<QTabWidget>(pModal, "tabWidget");
        // The staccato tab comes first but that mark is absent, so the dialog opens on the tenuto,
        // which is present.
        EXPECT_EQ(pTabs->tabText(pTabs->currentIndex()), QString("Tenuto"));
        EXPECT_EQ(PropertyChild<QSpinBox>(pModal, "amountSpinBox")->value(), 130);
        EXPECT_EQ(PropertyChild<QSlider>(pModal, "amountSlider")->value(), 130);
        auto* pDontUse = PropertyChild<QCheckBox>(pModal, "dontUseCheckBox");
        EXPECT_TRUE(pDontUse->isChecked());
        EXPECT_EQ(pDontUse->text(), QString("Do not lengthen note duration."));
        EXPECT_FALSE(PropertyChild<QSlider>(pModal, "amountSlider")->isEnabled());
        EXPECT_FALSE(PropertyChild<QSpinBox>(pModal, "amountSpinBox")->isEnabled());
        // Turn and mordent above: the mordent decides, only the "Up:" row.
        EXPECT_EQ(
            PropertyChild<QGroupBox>(pModal, "accidentalGroup")->title(), QString("Mordent accidental:"));
        EXPECT_TRUE(PropertyChild<QWidget>(pModal, "upCombo")->isVisibleTo(pModal));
        EXPECT_FALSE(PropertyChild<QWidget>(pModal, "downCombo")->isVisibleTo(pModal));
        // Entry 3 is written as 8 in place of the earlier 128. The lower alteration has no row on
        // display and must keep its 32.
        PropertyChild<QComboBox>(pModal, "upCombo")->setCurrentIndex(3);
        // The absent staccato: its tab's future box cannot store a default.
        pTabs->setCurrentIndex(0);
        PropertyChild<QCheckBox>(pModal, "futureFilesCheckBox")->setChecked(true);
        PropertyButton(pModal, QDialogButtonBox::Ok);
    });
    EXPECT_TRUE(OpenNoteProperties(pStem->GetNotes().front(), &edit.Score(), &edit.transaction));
    const TArticulations& after = pStem->GetArticulations();
    EXPECT_EQ(after.Get(TArticulations::TENUTO_LENGTH) & 0xFF, 158);
    EXPECT_EQ(after.Get(TArticulations::STACCATO_LENGTH), 40);
    EXPECT_EQ(after.Get(TArticulations::UPPER_ALTERATION) & 0xFF, 8);
    EXPECT_EQ(after.Get(TArticulations::LOWER_ALTERATION) & 0xFF, 32);
    // The id holds the staccato default. It has to stay at 77 although the future-files box was
    // ticked on the staccato tab.
    EXPECT_EQ(settings.GetHiddenInt(1068), 77);
}

// Gives the note each kind of mark that has a tab, sets the four defaults to 70, then presses
// reset and back-to-default on each tab in turn. The factory amounts shown are 50 for staccato,
// 130 for tenuto, 115 for accent and 50 for fermata.
TEST_F(SymbolPropertyDlgTest, NoteDefaultsResetToTheFactoryAmounts)
{
    auto* pStem = dynamic_cast<CStemChunk*>(AddVoice(edit.Measure(0, 0, 2), 0, 4, false));
    TArticulations marks = pStem->GetArticulations();
    for (int nByte : { TArticulations::STACCATO, TArticulations::TENUTO, TArticulations::ACCENT })
        marks.bytes[size_t(nByte)] = -1;
    pStem->SetArticulations(marks);
    // The fermata is a parameter of the duration itself and not one of the articulation bytes, so
    // it is set separately.
    pStem->SetParam(CDurationChunk::PARAM_FERMATA, 1);
    for (UINT nId : { 1068u, 1064u, 1065u, 1066u })
        settings.SetHiddenInt(nId, 70);
    std::vector<int> shown;
    test::ModalCloser closer([&](QWidget* pModal) {
        auto* pTabs = PropertyChild<QTabWidget>(pModal, "tabWidget");
        for (int i = 0; i < pTabs->count(); ++i) {
            pTabs->setCurrentIndex(i);
            PropertyChild<QPushButton>(pModal, "resetDefaultsButton")->click();
            PropertyChild<QPushButton>(pModal, "backToDefaultButton")->click();
            shown.push_back(PropertyChild<QSpinBox>(pModal, "amountSpinBox")->value());
            EXPECT_EQ(PropertyChild<QSlider>(pModal, "amountSlider")->value(), shown.back());
            // Only the last tab, the fermata, draws its slider reversed. The dialog uses one
            // slider for the four tabs, so the direction has to change with the tab.
            EXPECT_EQ(PropertyChild<QSlider>(pModal, "amountSlider")->invertedAppearance(), i == 3);
        }
        PropertyButton(pModal, QDialogButtonBox::Cancel);
    });
    EXPECT_FALSE(OpenNoteProperties(pStem->GetNotes().front(), &edit.Score(), &edit.transaction));
    EXPECT_EQ(shown, std::vector<int>({ 50, 130, 115, 50 }));
    // The stored default is the part above 100: 30 here is shown as 130. As with the trill, the
    // reset is written at the click and not on OK.
    EXPECT_EQ(settings.GetHiddenInt(1064), 30) << "the reset stays after Cancel";
}

// A new length drops the measure's beams of one stem with the palette's Auto-Beaming on and spaces
// the bar column again with its Auto-Spacing on; neither happens with the modes off.
TEST_F(SymbolPropertyDlgTest, ANewNoteLengthFollowsThePalettesAutoModes)
{
    using namespace palettetools;
    struct Case
    {
        const char* name;
        unsigned nMode;
        bool bRespaced;
        bool bLoneBeamDropped;
    };
    const Case cases[] = {
        { "modes off", 0u, false, false },
        { "auto-spacing", PALETTE_MODE_AUTO_SPACING, true, false },
        { "auto-beaming", PALETTE_MODE_AUTO_BEAMING, false, true },
    };
    // The palette is one object for the whole process, so its mode is noted here and put back
    // after each dialog; otherwise the auto modes would leak into later tests.
    CPaletteManager& palette = CPaletteManager::GetInstance();
    const unsigned nSavedMode = palette.GetMode();
    // Each case works in a bar of its own, so a bar that was respaced or lost its beam does not
    // affect the next case.
    int nBar = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMeasure* pMeasure = edit.Measure(0, 0, nBar++);
        CDurationChunk* pFirst = AddVoice(pMeasure, 0, 5, false);
        CDurationChunk* pSecond = AddVoice(pMeasure, 4000, 5, false);
        ASSERT_NE(pMeasure->GetSystem(), nullptr);
        // A beam that holds only the second stem, made with a null transaction so that the setup
        // is not recorded. The stem is added before the segments are laid out, since the layout
        // works on the stems the beam has.
        CBeamChunkData* pLoneBeam = CBeamChunkData::Create(nullptr, pMeasure->GetStaff());
        ASSERT_NE(pLoneBeam, nullptr);
        pLoneBeam->AddStem(pSecond);
        pLoneBeam->LayoutSegments();
        // The first argument names the two mode bits to change and the second gives their new
        // state, so other bits of the palette's mode stay as they are.
        palette.SetModeFlags(PALETTE_MODE_AUTO_SPACING | PALETTE_MODE_AUTO_BEAMING, c.nMode);
        test::ModalCloser closer([&](QWidget* pModal) {
            PropertyChild<QComboBox>(pModal, "durationCombo")->setCurrentIndex(2); // "1/2"
            PropertyButton(pModal, QDialogButtonBox::Ok);
        });
        const bool bApplied = OpenNoteProperties(NoteOf(pFirst), &edit.Score(), &edit.transaction);
        // The mode is restored before the checks, because the loop may leave this round early
        // through the continue below.
        palette.SetMode(nSavedMode);
        EXPECT_TRUE(bApplied);
        // Entry 2 of the list is the half note, whose duration code is 3.
        EXPECT_EQ(pFirst->GetDurationCode(), 3);
        EXPECT_EQ(pSecond->GetBeam() == nullptr, c.bLoneBeamDropped);
        const int nPosition = pSecond->GetVerticalEvent()->GetPosition();
        if (!c.bRespaced) {
            EXPECT_EQ(nPosition, 4000) << "the event stays where it was";
            continue;
        }
        EXPECT_NE(nPosition, 4000);
        // Spacing the bar a second time must not move the event. If it did, the dialog would have
        // left the bar only partly spaced or spaced for the old length.
        pMeasure->GetSystem()->RetimeAndRespace(nullptr);
        EXPECT_EQ(pSecond->GetVerticalEvent()->GetPosition(), nPosition)
            << "already spaced for the new length";
    }
}

// The three stems alternate between the parts and lie in different bars, and only the first has a
// staccato. With apply-to-all the length must also be set on the two stems without the mark, so
// that it is there if one is added later.
TEST_F(SymbolPropertyDlgTest, ApplyToAllStaccatosReachesEveryStemOfTheScore)
{
    std::vector<CStemChunk*> stems;
    for (int b = 0; b < 3; ++b)
        stems.push_back(dynamic_cast<CStemChunk*>(AddVoice(edit.Measure(b % 2, 0, b), 0, 4, false)));
    CDurationChunk* pRest = AddVoice(edit.Measure(0, 1, 2), 0, 4, true);
    // Noted beforehand and compared at the end, so the check does not depend on the length a new
    // rest starts with.
    const int nRestFermataLength = pRest->GetFermataLength();
    TArticulations marks = stems[0]->GetArticulations();
    marks.bytes[TArticulations::STACCATO] = 1;
    stems[0]->SetArticulations(marks);
    test::ModalCloser closer([&](QWidget* pModal) {
        PropertyChild<QSpinBox>(pModal, "amountSpinBox")->setValue(33);
        PropertyChild<QCheckBox>(pModal, "applyToAllCheckBox")->setChecked(true);
        PropertyButton(pModal, QDialogButtonBox::Ok);
    });
    EXPECT_TRUE(OpenNoteProperties(stems[0]->GetNotes().front(), &edit.Score(), &edit.transaction));
    for (CStemChunk* pStem : stems)
        EXPECT_EQ(pStem->GetParam(CStemChunk::PARAM_STACCATO_LENGTH), 33);
    EXPECT_EQ(pRest->GetFermataLength(), nRestFermataLength) << "rests are not staccato";
}

// The opener's 5 and 6 are only the starting values of the boxes. Typed over with 2 and 4, they
// give 2 lines of 4 bars, so 8 columns and 8 measures are appended to the part.
TEST_F(SymbolPropertyDlgTest, EmptyPagesAppendLinesOfEqualBars)
{
    CPart* pPart = edit.Score().GetPart(1);
    CSystemManager& manager = *pPart->GetSystemManager();
    const int nBefore = manager.GetSystemCount();
    const int nMeasures = manager.GetStaff(0)->GetMeasureCount();
    test::ModalCloser closer([](QWidget* pModal) {
        EXPECT_EQ(PropertyChild<QSpinBox>(pModal, "systemsSpinBox")->value(), 5);
        EXPECT_EQ(PropertyChild<QSpinBox>(pModal, "measuresSpinBox")->value(), 6);
        dynamic_cast<QMQtSpinBox*>(PropertyChild<QSpinBox>(pModal, "systemsSpinBox"))
            ->GetLineEdit()
            ->setText("2");
        dynamic_cast<QMQtSpinBox*>(PropertyChild<QSpinBox>(pModal, "measuresSpinBox"))
            ->GetLineEdit()
            ->setText("4");
        PropertyButton(pModal, QDialogButtonBox::Ok);
    });
    EXPECT_TRUE(OpenAddEmptyPages(pPart, 5, 6, &edit.transaction));
    ASSERT_EQ(manager.GetSystemCount(), nBefore + 8);
    EXPECT_EQ(manager.GetStaff(0)->GetMeasureCount(), nMeasures + 8);
    // The first new bar sets the measure for the rest: the other seven must have the same width,
    // and four of them must fill the line's bar area, with the remainder of the division dropped.
    const int nWidth = manager.GetSystem(nBefore)->GetWidth();
    for (int b = nBefore; b < nBefore + 8; ++b) {
        EXPECT_EQ(manager.GetSystem(b)->GetWidth(), nWidth) << b;
        EXPECT_TRUE(manager.GetSystem(b)->GetMeasure(0)->IsVisible()) << b;
    }
    // The second line begins four bars after the first. It is asserted before the loop so that a
    // missing line ends the test at once.
    ASSERT_NE(pPart->FindLineOfBar(nBefore + 4), nullptr);
    for (int nLine = 0; nLine < 2; ++nLine) {
        // Finds the line through its expected first bar, then checks that the line really begins
        // with that column. This shows that the break falls exactly after the fourth bar.
        const CZAVSystem* pLine = pPart->FindLineOfBar(nBefore + 4 * nLine);
        ASSERT_NE(pLine, nullptr);
        EXPECT_EQ(pLine->GetBarCount(), 4) << nLine;
        EXPECT_EQ(pLine->GetBar(0), manager.GetSystem(nBefore + 4 * nLine)) << nLine;
        EXPECT_EQ(nWidth, pLine->GetBarAreaWidth() / 4);
    }
    // Lines, columns and measures were added in one go, so a single step with the command's own
    // name must stand on the stack.
    EXPECT_EQ(edit.stack.GetCount(), 1);
    EXPECT_EQ(edit.stack.GetGroup(0)->GetNameId(), UINT(IDS_ADD_EMPTY_PAGES));
}

// Runs fifteen openers through the same sequence: the edit with Cancel, the edit with OK, then
// Undo and Redo. The document is compared by its saved bytes at each stage, so a forgotten member
// in an opener's recording shows up without a check written for it.
TEST_F(SymbolPropertyDlgTest, EachConfirmationIsOneUndoStepAndCancelNone)
{
    CTrillChunkData* pTrill = AddTrill(0, 1);
    CArpeggioChunk* pArpeggio = AddArpeggio(0, 0, 2);
    CTupletChunkData* pTuplet = AddTuplet(0, 1, 3, 2, "3");
    // A second triplet in the other part gives the tuplet row's all-symbols scope something to
    // change besides the opened one.
    AddTuplet(1, 2, 3, 2, "3");
    CMeasure* pMeasure = edit.Measure(0, 1, 4);
    CCrescendoChunkData* pCrescendo = Recorded([&](CEditTransaction* pTransaction) {
        return CCrescendoChunkData::Create(
            pTransaction, pMeasure, 0, pMeasure, 30000, CDynamicCommonChunkData::KIND_DECRESCENDO);
    });
    Recorded([&](CEditTransaction* pTransaction) {
        return CHairpinChunkData::Create(
            pTransaction, pMeasure, 0, pMeasure, 30000, CDynamicCommonChunkData::KIND_CRESCENDO);
    });
    CAccelerandoChunkData* pAccelerando = Recorded([&](CEditTransaction* pTransaction) {
        return CAccelerandoChunkData::Create(
            pTransaction, pMeasure, 0, pMeasure, 30000, CAccelerandoChunkData::KIND_ACCELERANDO);
    });
    CDynaSymbolChunk* pForte = Recorded([&](CEditTransaction* pTransaction) {
        return CDynaSymbolChunk::Insert(pTransaction, pMeasure, 9, 1000);
    });
    CSlurChunkData* pSlur = AddSlur(1, 5);
    CTempoSymbolChunk* pTempo
        = CTempoSymbolChunk::Insert(nullptr, pMeasure, 2, 500, edit.transaction.NewObjectId());
    CBarlineChunk* pBarline = edit.Manager(0).GetSystem(6)->GetEndBarline();
    CDurationChunk* pNoteStem = AddVoice(edit.Measure(0, 0, 6), 0, 5, false);
    CExpressionChunk* pExpression = Recorded([&](CEditTransaction* pTransaction) {
        return CExpressionChunk::Insert(pTransaction, edit.Measure(0, 0, 5), 2000);
    });
    ASSERT_NE(pExpression, nullptr);
    // The expression starts with a known text, so that the later change to "con brio" is a real
    // difference in the saved bytes.
    pExpression->SetUncommonNameDirect("dolce");
    // Fits the dialogs of the decrescendo, the dynamic mark and the tempo word, which share these
    // control names.
    const auto rangeEdit = [](QWidget* pModal) {
        PropertyChild<QSpinBox>(pModal, "spinBoxEnd")->setValue(60);
        PropertyChild<QLineEdit>(pModal, "edit1")->setText("own");
    };
    const struct
    {
        const char* name;
        // Id of the name that the recorded group must carry. Several dialogs share 44164, while
        // the spanners and the expression commands have names of their own.
        UINT nStepName;
        std::function<bool()> open;
        // Run once before Cancel and once before OK. It must change something that is saved, or
        // the comparison after OK fails.
        std::function<void(QWidget*)> edit;
    } openers[] = {
        { "key signature", 44164, [&] { return OpenKeySignatureProperties(Key(), &edit.transaction); },
            [](QWidget* pModal) { PropertyChild<QComboBox>(pModal, "typeCombo")->setCurrentIndex(2); } },
        { "time signature", 44164, [&] { return OpenTimeSignatureProperties(Time(5), &edit.transaction); },
            [](QWidget* pModal) { PropertyChild<QComboBox>(pModal, "typeCombo")->setEditText("6/8"); } },
        { "trill", 44107, [&] { return OpenTrillProperties(pTrill, &edit.Score(), &edit.transaction); },
            [](QWidget* pModal) {
                PropertyChild<QSlider>(pModal, "levelSlider")->setValue(13);
                PropertyChild<QCheckBox>(pModal, "applyToAllCheckBox")->setChecked(true);
            } },
        { "arpeggio", 44163,
            [&] { return OpenArpeggioProperties(pArpeggio, &edit.Score(), &edit.transaction); },
            [](QWidget* pModal) {
                PropertyChild<QSlider>(pModal, "positionSlider")->setValue(4);
                PropertyChild<QCheckBox>(pModal, "applyToAllCheckBox")->setChecked(true);
            } },
        { "tuplet", 44164, [&] { return OpenTupletProperties(pTuplet, &edit.Score(), &edit.transaction); },
            [](QWidget* pModal) {
                PropertyChild<QCheckBox>(pModal, "hideValueNumberCheckBox")->setChecked(false);
                PropertyChild<QComboBox>(pModal, "textScopeCombo")->setCurrentIndex(1);
            } },
        { "decrescendo", 44104,
            [&] { return OpenCrescendoProperties(pCrescendo, &edit.Score(), &edit.transaction); },
            rangeEdit },
        { "accelerando", 44108,
            [&] { return OpenAccelerandoProperties(pAccelerando, &edit.Score(), &edit.transaction); },
            [](QWidget* pModal) { PropertyChild<QSpinBox>(pModal, "spinBoxEnd")->setValue(200); } },
        { "dynamic mark", 44109,
            [&] { return OpenDynamicMarkProperties(pForte, &edit.Score(), &edit.transaction); }, rangeEdit },
        { "slur", 44105, [&] { return OpenSlurProperties(pSlur, &edit.Score(), &edit.transaction); },
            [](QWidget* pModal) { PropertyChild<QCheckBox>(pModal, "none")->setChecked(true); } },
        { "tempo word", 44111,
            [&] { return OpenTempoWordProperties(pTempo, &edit.Score(), &edit.transaction); }, rangeEdit },
        { "measure", 44164, [&] { return OpenBarlineProperties(pBarline, &edit.transaction); },
            [](QWidget* pModal) {
                PropertyChild<QComboBox>(pModal, "pageLayoutCombo")->setCurrentIndex(2);
                PropertyChild<QCheckBox>(pModal, "invisibleCheckBox")->setChecked(true);
            } },
        { "new expression", 44189,
            [&] { return InsertExpression(edit.Measure(1, 0, 3), 6000, &edit.transaction); },
            [](QWidget* pModal) { PropertyChild<QComboBox>(pModal, "combo1")->setEditText("dolce"); } },
        { "expression", 44190, [&] { return OpenExpressionProperties(pExpression, &edit.transaction); },
            [](QWidget* pModal) { PropertyChild<QComboBox>(pModal, "combo1")->setEditText("con brio"); } },
        { "note", 44164,
            [&] { return OpenNoteProperties(NoteOf(pNoteStem), &edit.Score(), &edit.transaction); },
            [](QWidget* pModal) {
                PropertyChild<QComboBox>(pModal, "durationCombo")->setCurrentIndex(5);
                PropertyChild<QComboBox>(pModal, "headCombo")->setCurrentIndex(2);
                PropertyChild<QCheckBox>(pModal, "applyToAllCheckBox")->setChecked(true);
            } },
        { "alternate ending", 44122,
            [&] { return OpenAlternateEndingStart(pBarline, &edit.transaction, {}); },
            [](QWidget* pModal) { PropertyChild<QCheckBox>(pModal, "endingCheckBox2")->setChecked(true); } },
    };
    for (const auto& o : openers) {
        SCOPED_TRACE(o.name);
        // Taken anew for each row, since the edits of earlier rows stay in the document after
        // their Redo. The rows are therefore not independent: the alternate ending, for instance,
        // works on the barline that the measure row has already changed.
        const std::vector<BYTE> saved = edit.Save();
        const int nSteps = edit.stack.GetCount();
        {
            // Each closer has a block of its own, so the one that presses Cancel is gone before
            // the dialog is opened again for OK.
            test::ModalCloser closer([&](QWidget* pModal) {
                o.edit(pModal);
                PropertyButton(pModal, QDialogButtonBox::Cancel);
            });
            EXPECT_FALSE(o.open());
        }
        EXPECT_EQ(edit.stack.GetCount(), nSteps);
        EXPECT_EQ(edit.Save(), saved);
        {
            test::ModalCloser closer([&](QWidget* pModal) {
                o.edit(pModal);
                PropertyButton(pModal, QDialogButtonBox::Ok);
            });
            EXPECT_TRUE(o.open());
        }
        // Asserted and not merely expected, because the next line reads the group at this index
        // and the Undo below must take back exactly this step.
        ASSERT_EQ(edit.stack.GetCount(), nSteps + 1);
        EXPECT_EQ(edit.stack.GetGroup(nSteps)->GetNameId(), o.nStepName);
        const std::vector<BYTE> edited = edit.Save();
        // Without this a row whose edit had no effect would pass the Undo and Redo comparisons
        // trivially.
        EXPECT_NE(edited, saved);
        ASSERT_TRUE(edit.stack.Undo());
        EXPECT_EQ(edit.Save(), saved);
        // Redo has to give the same bytes as the confirmation did, ids included as far as they are
        // saved. It also leaves the edit in place for the next row.
        ASSERT_TRUE(edit.stack.Redo());
        EXPECT_EQ(edit.Save(), edited);
    }
}

} // namespace
} // namespace qm
