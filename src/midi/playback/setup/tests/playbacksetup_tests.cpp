#include "midi/playback/setup/fluidsynthplaybacksetupwidget.h"
#include "midi/playback/setup/fluidsynthsoundfontslibrarydlg.h"
#include "midi/playback/setup/nativepluginsmanagerwidget.h"
#include "midi/playback/setup/nativepluginsmodel.h"
#include "midi/playback/soundfont/tests/soundfonttestsupport.h"

#include "framework/core/logging.h"
#include "framework/io/paths.h"
#include "modalcloser.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>

namespace qm {
namespace {

using test::SoundfontSettingsTest;

// Plug-ins stored as "text|flags" joined with ";".
class CTestPluginsModel : public CNativePluginsModel
{
public:
    struct TPlugin : Plugin
    {
        std::unique_ptr<Plugin> Clone() const override { return std::make_unique<TPlugin>(*this); }
    };
    using CNativePluginsModel::CNativePluginsModel;

    static std::unique_ptr<Plugin> Make(const char* pszText, BYTE nFlags = Plugin::kInstrument)
    {
        auto pPlugin = std::make_unique<TPlugin>();
        pPlugin->strText = pszText;
        pPlugin->nFlags = nFlags;
        return pPlugin;
    }
    // Goes through Add, so the rows end up in model order whatever the order of the text. A piece
    // without exactly one "|" is dropped; the text "error", which Load passes when there are no
    // settings, therefore gives an empty list.
    void Parse(const CString& strText) override
    {
        Clear();
        for (const QString& piece : QString::fromUtf8(strText.GetString()).split(';', Qt::SkipEmptyParts)) {
            const QStringList parts = piece.split('|');
            if (parts.size() == 2)
                Add(Make(parts[0].toUtf8().constData(), BYTE(parts[1].toInt())));
        }
    }
    // Flags are written as a decimal number: an active instrument is 1 | 2, so "z.dll|3", and a
    // plain instrument is "a.dll|2".
    CString Serialize() const override
    {
        QStringList pieces;
        for (int i = 0; i < GetCount(); ++i)
            pieces << QString::fromUtf8(GetAt(i)->strText.GetString()) + "|"
                    + QString::number(GetAt(i)->nFlags);
        return CString(pieces.join(';').toUtf8().constData());
    }
    QString GetToolTip(int nRow) const override { return QStringLiteral("tip %1").arg(nRow); }
    std::string Rows() const { return Serialize().GetString(); }
};

TEST(NativePluginsModel, KeepsTheActivePluginFirstAndTheRestInByteOrder)
{
    CTestPluginsModel model(1);
    using Plugin = CNativePluginsModel::Plugin;
    const BYTE active = Plugin::kActive | Plugin::kInstrument;
    // Each step adds one plug-in to the list left by the step before. The active c.dll pushes out
    // the active z.dll altogether instead of leaving it as an inactive row. The second a.dll is
    // refused although its flags differ, because the text alone decides what is a duplicate. A.dll
    // is a different text, and the name beginning with byte 0xC3 comes last because bytes compare
    // as unsigned.
    const struct
    {
        const char* pszText;
        BYTE nFlags;
        bool bAdded;
        const char* pszRows;
    } steps[] = {
        { "b.dll", 2, true, "b.dll|2" },
        { "a.dll", 2, true, "a.dll|2;b.dll|2" },
        { "z.dll", active, true, "z.dll|3;a.dll|2;b.dll|2" },
        { "c.dll", active, true, "c.dll|3;a.dll|2;b.dll|2" },
        { "a.dll", 0, false, "c.dll|3;a.dll|2;b.dll|2" },
        { "A.dll", 0, true, "c.dll|3;A.dll|0;a.dll|2;b.dll|2" },
        { "\xC3\xA9.dll", 2, true, "c.dll|3;A.dll|0;a.dll|2;b.dll|2;\xC3\xA9.dll|2" },
    };
    for (const auto& step : steps) {
        EXPECT_EQ(model.Add(CTestPluginsModel::Make(step.pszText, step.nFlags)), step.bAdded) << step.pszText;
        EXPECT_EQ(model.Rows(), step.pszRows) << step.pszText;
    }
    EXPECT_EQ(model.rowCount(), 5);
    // A valid parent has no rows: the list is flat, and a view asking for children of a row must
    // get 0.
    EXPECT_EQ(model.rowCount(model.index(0)), 0);
    EXPECT_EQ(model.data(model.index(2)).toString(), "a.dll");
    EXPECT_EQ(model.data(model.index(2), Qt::ToolTipRole).toString(), "tip 2");
    EXPECT_FALSE(model.data(model.index(2), Qt::EditRole).isValid());
    // Row 9 lies past the five rows, so index() itself gives an invalid index, and data() answers
    // that with an empty variant.
    EXPECT_FALSE(model.data(model.index(9)).isValid());
    EXPECT_FALSE(model.ModelIndexOf("nothing").isValid());

    model.RemoveAt(model.ModelIndexOf("A.dll"));
    // An invalid index and an absent text must leave the list as it is; the comparison below shows
    // that A.dll alone has gone.
    model.RemoveAt(QModelIndex());
    model.Remove("absent");
    EXPECT_EQ(model.Rows(), "c.dll|3;a.dll|2;b.dll|2;\xC3\xA9.dll|2");
    model.Clear();
    EXPECT_EQ(model.GetCount(), 0);
}

class CTestPluginsPage : public CNativePluginsManagerWidget
{
public:
    // The models are members of this class, so they are fully built by the time the constructor
    // body hands their addresses to the base class.
    CTestPluginsPage()
    {
        SetLibraryModel(&library);
        SetActiveModel(&active);
    }
    void PrepareReload() override { ++nPrepared; }
    void OnAdd() override { library.Add(CTestPluginsModel::Make("added.so")); }
    void OnReset() override { library.Parse("one.so|2;two.so|2"); }

    // The ids are those of the two strings that NativePluginsPageTest::SetUp registers; Load and
    // Save of the models reach the settings through them.
    CTestPluginsModel library { 0x7101 };
    CTestPluginsModel active { 0x7102 };
    int nPrepared = 0;
};

class NativePluginsPageTest : public SoundfontSettingsTest
{
protected:
    void SetUp() override
    {
        SoundfontSettingsTest::SetUp();
        // Deliberately out of byte order: loading sorts synth.so behind piano.so, and the first
        // Apply stores the sorted text.
        owner->AddString(0x7101, false, "fx.so|0;synth.so|2;piano.so|2");
        owner->AddString(0x7102, false, "synth.so|3");
    }
};

TEST_F(NativePluginsPageTest, ReloadSelectsTheActivePluginAndApplyStoresTheChoice)
{
    CTestPluginsPage page;
    page.Reload();
    EXPECT_EQ(page.nPrepared, 1);
    EXPECT_EQ(page.GetLibraryView()->currentIndex().row(), 2) << "fx.so, piano.so, synth.so";

    // Without a current row Apply only saves both models.
    page.GetLibraryView()->setCurrentIndex(QModelIndex());
    page.Apply();
    EXPECT_EQ(Stored(0x7101), "fx.so|0;piano.so|2;synth.so|2");
    EXPECT_EQ(Stored(0x7102), "synth.so|3");

    // Choosing piano.so replaces synth.so as the active plug-in, since the model holds at most
    // one. The library's own entry keeps flags 2: the active bit belongs to the copy in the active
    // model and must not leak into the library.
    page.GetLibraryView()->setCurrentIndex(page.library.ModelIndexOf("piano.so"));
    page.Apply();
    EXPECT_EQ(Stored(0x7102), "piano.so|3");
    EXPECT_EQ(Stored(0x7101), "fx.so|0;piano.so|2;synth.so|2");

    // An effect is kept as an inactive row.
    page.GetLibraryView()->setCurrentIndex(page.library.ModelIndexOf("fx.so"));
    page.Apply();
    // The effect has no instrument flag, so piano.so stays active in row 0 and fx.so follows it
    // with flags 0.
    EXPECT_EQ(Stored(0x7102), "piano.so|3;fx.so|0");

    // Remove without a current row does nothing; with one it changes the library alone.
    auto* pRemove = page.findChild<QPushButton*>("btnRemove");
    page.GetLibraryView()->setCurrentIndex(QModelIndex());
    pRemove->click();
    EXPECT_EQ(page.library.GetCount(), 3);
    page.GetLibraryView()->setCurrentIndex(page.library.ModelIndexOf("synth.so"));
    pRemove->click();
    EXPECT_EQ(page.library.Rows(), "fx.so|0;piano.so|2");
    EXPECT_EQ(Stored(0x7101), "fx.so|0;piano.so|2;synth.so|2") << "saved on the next Apply";

    page.findChild<QPushButton*>("btnAdd")->click();
    // The library has no active plug-in, so byte order alone places the new one: 'a' comes before
    // 'f' and it becomes row 0.
    EXPECT_EQ(page.library.IndexOf("added.so"), 0);
    // Changes the active model in memory, not in the settings. After the reset the current row is
    // 1, two.so, which shows that the page selects by the active model's plug-in and not by the
    // row that was current before.
    page.active.Parse("two.so|3");
    page.findChild<QPushButton*>("btnReset")->click();
    EXPECT_EQ(page.library.Rows(), "one.so|2;two.so|2");
    EXPECT_EQ(page.GetLibraryView()->currentIndex().row(), 1);
}

// --- The SoundFont page and library ---------------------------------------------------------------

using PlaybackSetupTest = SoundfontSettingsTest;

template <class TWidget> TWidget* Child(const QWidget& parent, const char* pszName)
{
    // A missing control is reported by name and a null pointer is returned. ASSERT_NE cannot be
    // used here, because GoogleTest's fatal assertions need a function that returns void.
    auto* pChild = parent.findChild<TWidget*>(QString::fromLatin1(pszName));
    EXPECT_NE(pChild, nullptr) << pszName;
    return pChild;
}

// The page's controls by their object names.
struct TSoundfontPageForm
{
    explicit TSoundfontPageForm(const QWidget& page)
        : tabWidget(Child<QTabWidget>(page, "tabWidget"))
        , spinBoxSynthGain(Child<QDoubleSpinBox>(page, "spinBoxSynthGain"))
        , comboBoxMidiBank(Child<QComboBox>(page, "comboBoxMidiBank"))
        , listWidgetSoundfonts(Child<QListWidget>(page, "listWidgetSoundfonts"))
        , checkChorusEnable(Child<QCheckBox>(page, "checkChorusEnable"))
        , spinBoxChorusDepth(Child<QDoubleSpinBox>(page, "spinBoxChorusDepth"))
        , spinBoxChorusLevel(Child<QDoubleSpinBox>(page, "spinBoxChorusLevel"))
        , spinBoxChorusVoices(Child<QSpinBox>(page, "spinBoxChorusVoices"))
        , spinBoxChorusSpeed(Child<QDoubleSpinBox>(page, "spinBoxChorusSpeed"))
    {
    }
    QTabWidget* tabWidget;
    QDoubleSpinBox* spinBoxSynthGain;
    QComboBox* comboBoxMidiBank;
    QListWidget* listWidgetSoundfonts;
    QCheckBox* checkChorusEnable;
    QDoubleSpinBox* spinBoxChorusDepth;
    QDoubleSpinBox* spinBoxChorusLevel;
    QSpinBox* spinBoxChorusVoices;
    QDoubleSpinBox* spinBoxChorusSpeed;
};

QStringList ItemTexts(const QListWidget* pList)
{
    QStringList texts;
    for (int i = 0; i < pList->count(); ++i)
        texts << pList->item(i)->text();
    return texts;
}

TEST_F(PlaybackSetupTest, PageShowsAndStoresTheDeviceSettings)
{
    // The page has no control among those used here for audio.driver, so this pair shows whether
    // Apply keeps settings it does not edit.
    Store(8364, Stored(8364) + ";audio.driver:file");
    CFluidSynthPlaybackSetupWidget page;
    const TSoundfontPageForm form(page);
    EXPECT_EQ(page.windowTitle(), "FluidSynth Playback Setup");
    EXPECT_EQ(form.tabWidget->currentIndex(), 0);
    page.Reload();
    // The second Reload is part of the test: filling the controls again must not double the bank
    // names or the SoundFonts, which the counts below would show.
    page.Reload();
    EXPECT_DOUBLE_EQ(form.spinBoxSynthGain->value(), 1.0);
    EXPECT_EQ(form.comboBoxMidiBank->currentText(), "gs");
    EXPECT_EQ(form.comboBoxMidiBank->findText("gs"), form.comboBoxMidiBank->findText("gs", Qt::MatchExactly));
    EXPECT_EQ(form.comboBoxMidiBank->count(), 4) << "gm, gs, xg, mma, each once";
    EXPECT_TRUE(form.checkChorusEnable->isChecked());
    EXPECT_DOUBLE_EQ(form.spinBoxChorusDepth->value(), 8.0);
    EXPECT_DOUBLE_EQ(form.spinBoxChorusLevel->value(), 2.0);
    EXPECT_DOUBLE_EQ(form.spinBoxChorusSpeed->value(), 0.3);
    EXPECT_EQ(form.spinBoxChorusVoices->value(), 3);
    EXPECT_GE(form.spinBoxChorusVoices->maximum(), 99);

    QListWidget* pList = form.listWidgetSoundfonts;
    EXPECT_EQ(ItemTexts(pList),
        QStringList(
            { "FluidR3_GM.sf2", "SGM-v2.01-YamahaGrand-Guit-Bass-v2.7.sf2", "GeneralUser_GS_v1.442.sf2" }));
    EXPECT_EQ(pList->currentRow(), 0);
    EXPECT_TRUE(pList->item(0)->toolTip().isEmpty()) << "default SoundFonts show no path";
    // Role 256 is Qt::UserRole, where the item keeps the full path while its text shows the bare
    // file name.
    EXPECT_EQ(pList->item(2)->data(256).toString(),
        QString::fromUtf8(GetResourceFilePath("GeneralUser_GS_v1.442.sf2").GetString()));

    // Apply with no selection changes only the settings; other stored settings stay.
    const std::string list = Stored(8363);
    // In Qt, clearSelection leaves the current item in place. Apply thus meets a current row
    // without a selected one, and the stored list must stay as it was.
    pList->clearSelection();
    form.spinBoxSynthGain->setValue(0.5);
    form.checkChorusEnable->setChecked(false);
    form.spinBoxChorusVoices->setValue(7);
    form.comboBoxMidiBank->setCurrentText("xg");
    page.Apply();
    // The names come out sorted, so audio.driver leads although it was appended last. Fractions
    // carry six decimals, as SetFloat writes them, while the voice count is a plain integer.
    EXPECT_EQ(Stored(8364),
        "audio.driver:file;synth.chorus.active:0;synth.chorus.depth:8.000000;synth.chorus.level:2.000000;"
        "synth.chorus.nr:7;synth.chorus.speed:0.300000;synth.gain:0.500000;synth.midi-bank-select:xg");
    EXPECT_EQ(Stored(8363), list);

    pList->setCurrentRow(1);
    page.Apply();
    // The item holds a full path, yet the bare name is stored, because the list manager shortens
    // the paths of default SoundFonts.
    EXPECT_EQ(Stored(8363), "SGM-v2.01-YamahaGrand-Guit-Bass-v2.7.sf2");

    // Another device: its own settings, and the item of its default SoundFont selected.
    Store(8382, "synth.gain:0.250000;synth.chorus.active:1");
    // No Reload follows: SetDevice has to bring in the other device's settings and list by itself.
    // The arguments are the settings id and then the list id.
    page.SetDevice(8382, 8381);
    EXPECT_DOUBLE_EQ(form.spinBoxSynthGain->value(), 0.25);
    EXPECT_EQ(pList->currentItem()->text(), "GeneralUser_GS_v1.442.sf2");
}

TEST_F(PlaybackSetupTest, LibraryResetIsStoredAtOnceAndOkStoresTheList)
{
    Store(kSoundfontLibraryProperty, "/old/One.sf2");
    {
        CFluidSynthSoundfontsLibraryDlg dialog;
        // DoModal returns once its dialog is ended, so the actions are handed to the closer
        // beforehand and finish with OnCancel. The default list must be in the settings all the
        // same.
        test::ModalCloser closer([&dialog](QWidget*) {
            EXPECT_EQ(ItemTexts(dialog.GetList()), QStringList({ "One.sf2" }));
            EXPECT_EQ(dialog.GetList()->item(0)->toolTip(), "/old/One.sf2");
            dialog.OnDefault();
            dialog.OnCancel();
        });
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        EXPECT_TRUE(closer.acted());
    }
    EXPECT_EQ(Stored(kSoundfontLibraryProperty),
        "FluidR3_GM.sf2;SGM-v2.01-YamahaGrand-Guit-Bass-v2.7.sf2;GeneralUser_GS_v1.442.sf2");

    // Adding from any folder: a default SoundFont's name is stored bare, the same file twice twice.
    const CString fluid = PathIn("FluidR3_GM.sf2");
    const CString own = PathIn("Own.sf2");
    for (const CString& path : { fluid, own })
        QFile(QString::fromUtf8(path.GetString())).open(QIODevice::WriteOnly);
    {
        CFluidSynthSoundfontsLibraryDlg dialog;
        test::ModalCloser closer([&](QWidget*) {
            // Remove the first default, then add three files.
            dialog.GetList()->setCurrentRow(0);
            dialog.OnRemoveSoundfont();
            // What "Add" does with the chosen file (the file dialog's model runs a thread of Qt's own,
            // which the thread checker cannot follow).
            for (const CString& path : { fluid, own, own })
                AddSoundfontItem(dialog.GetList(), path, false);
            dialog.OnOK();
        });
        EXPECT_EQ(dialog.DoModal(), IDOK);
    }
    EXPECT_EQ(Stored(kSoundfontLibraryProperty),
        std::string("SGM-v2.01-YamahaGrand-Guit-Bass-v2.7.sf2;GeneralUser_GS_v1.442.sf2;FluidR3_GM.sf2;")
            + own.GetString() + ";" + own.GetString());

    // The page's library button shows the stored library after OK.
    CFluidSynthPlaybackSetupWidget page;
    page.Reload();
    // The settings change behind the page's back: its list still shows the longer library until
    // the dialog has loaded this text and closed with OK.
    Store(kSoundfontLibraryProperty, std::string(own.GetString()));
    test::ModalCloser closer([](QWidget* pModal) {
        // The cast is unchecked, so the modal window must be a QMQtDialog. With a direct
        // connection OnOK runs before invokeMethod returns.
        QMetaObject::invokeMethod(
            pModal, [pModal] { static_cast<QMQtDialog*>(pModal)->GetDialog()->OnOK(); },
            Qt::DirectConnection);
    });
    page.OnSoundfontLibrary();
    EXPECT_EQ(ItemTexts(TSoundfontPageForm(page).listWidgetSoundfonts), QStringList({ "Own.sf2" }));
    EXPECT_EQ(TSoundfontPageForm(page).listWidgetSoundfonts->currentRow(), 0);
}

} // namespace
} // namespace qm
