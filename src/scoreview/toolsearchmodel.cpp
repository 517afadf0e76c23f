/*
 * Builds and serves the rows that a search over the score tools completes against. A constant
 * table pairs English phrases with command ids; GetPhrases translates it once, and the model's
 * constructor turns each pair into one row in the same order. A row takes its visible texts from
 * the command's prompt, stores the phrase and the command id under user roles, and follows the
 * action of that command as long as both exist. Its icon goes from command id through the current
 * theme to an image path. GetToolSearchModel hands out the instance that the main frame provides.
 */
#include "scoreview/toolsearchmodel.h"

#include "framework/widgets/toolsearchwidget.h"
#include "framework/windows/actionmanager.h"
#include "framework/windows/qmqtaction.h"
#include "resources/resourcepathtables.h"
#include "resources/resourcestrings.h"
#include "resources/theme.h"
#include "scoreview/scoreviewcommandids.h"
#include "shell/mainframe.h"
#include "shell/quavermont4app.h"

#include <QCoreApplication>
#include <QIcon>
#include <QPixmap>

namespace qm {

namespace {

// One entry ties a search phrase to the command it stands for. Both members can be initialised at
// compile time, so the table built from it is constexpr and needs no start-up code.
struct TToolSearchPhrase
{
    // The English source text, which is also the key under which its translation is looked up.
    // Only the pointer is stored and it is read later, when GetPhrases first runs, so it has to
    // point to a string literal.
    const char* lpszPhrase;
    // The id is used three ways in a row: for the prompt, for the action and, through the theme,
    // for the icon. Changing it changes the row's text, picture and enabled state together.
    int nCommandId;
};

// The order here is the order of GetPhrases and of the model's rows, so moving an entry moves its
// row. One command may stand under several phrases: kToolSharp is listed with "palette accidental
// sharp" and again with "palette note accidental sharp", giving two rows with the same prompt,
// icon and id. Code that looks for a row by command id must therefore expect more than one match.
// QT_TRANSLATE_NOOP leaves the literal unchanged and only marks it for Qt's translation tools; its
// context must stay equal to the one passed to translate in GetPhrases.
constexpr TToolSearchPhrase kToolSearchPhrases[] = {
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette accidental sharp"), kToolSharp },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette accidental sharp double"), kToolDoubleSharp },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette accidental flat"), kToolFlat },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette accidental flat double"), kToolDoubleFlat },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette accidental natural"), kToolNatural },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette accidental parethesis modifier"), kToolParenthesis },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette articulation legato"), kToolLegato },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette ex gruppetto"), kToolTurn },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette articulation fermata"), kToolFermata },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette articulation staccato"), kToolStaccato },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette articulation portato"), kToolTenuto },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette articulation accent"), kToolAccent },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "articulation accent invert"), kToolSoftAccent },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette articulation trill"), kToolTrill },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette articulation mordent"), kToolMordent },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette articulation mordent invert"), kToolInvertedMordent },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette articulation tremolo1"), kToolArticulationTremolo1 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette articulation tremolo2"), kToolArticulationTremolo2 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette articulation tremolo3"), kToolArticulationTremolo3 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette articulation tremolo4"), kToolArticulationTremolo4 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette articulation alttremolo1"),
        kToolArticulationAlttremolo1 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette articulation alttremolo2"),
        kToolArticulationAlttremolo2 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette articulation alttremolo3"),
        kToolArticulationAlttremolo3 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette articulation alttremolo4"),
        kToolArticulationAlttremolo4 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette articulation arpeggio"), kToolArpeggio },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette articulation glissando"), kToolGlissando },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette barline simple"), kToolBarline },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette barline double"), kToolDoubleBarline },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette barline repeat left"), kToolLeftRepeat },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette barline repeat right"), kToolRightRepeat },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette barline repeat double"), kToolDoubleRepeat },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette barline ending"), kToolEndingBarline },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette repeat alt open"), kToolStartAltRep },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette repeat alt close"), kToolEndAltRep },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette ex rep measure"), kToolRepeatLastMeasure },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette barline repeat da capo al segno"), kToolDaCapoAlSegno },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette barline repeat da capo al fine"), kToolDaCapoAlFine },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette barline repeat ds al fine"), kToolDalSegnoAlFine },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette barline repeat da capo al coda"), kToolDaCapoAlCoda },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette barline repeat dal segno al coda"),
        kToolDalSegnoAlCoda },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette barline repeat dc"), kToolDaCapo },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette barline repeat ds"), kToolDalSegno },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette barline repeat segno"), kToolSegno },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette barline repeat fine"), kToolFine },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette ex rep coda"), kToolCoda },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette rep to coda"), kToolToCoda },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette clef treble"), kToolTrebleClef },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette clef treble ottava alta"), kToolClefTrebleOttavaAlta },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette clef treble ottava bassa"), kToolClefTrebleOttavaBassa },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette clef bass"), kToolBassClef },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette clef bass ottava alta"), kToolClefBassOttavaAlta },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette clef bass ottava bassa"), kToolClefBassOttavaBassa },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette clef mezzosoprano"), kToolMezzosopranoClef },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette clef alto"), kToolAltoClef },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette clef tenor"), kToolTenorClef },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette dynamic harpins left"), kToolHairpinCrescendo },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette dynamic harpins right"), kToolHairpinDecrescendo },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette dynamic cresc"), kToolCrescendoText },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette dynamic decresc"), kToolDecrescendoText },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette dynamic ffff"), kToolFfff },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette dynamic fff"), kToolFff },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette dynamic ff"), kToolFortissimo },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette dynamic f"), kToolForte },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette dynamic mf"), kToolMezzoforte },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette dynamic fp"), kToolFortepiano },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette dynamic mp"), kToolMezzopiano },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette dynamic p"), kToolPiano },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette dynamic pp"), kToolPianissimo },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette dynamic ppp"), kToolPpp },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette dynamic pppp"), kToolPppp },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette ex dyn sfp"), kToolSforzato },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette ex dyn sfz"), kToolSforzando },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette articulation expression"), kToolExpression },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette ex pedal multi v"), kToolExPedalMultiV },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette ex pedal n"), kToolExPedalN },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette ex pedal ped"), kToolExPedalPed },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette ex pedal aster"), kToolExPedalAster },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette ex bowing up"), kToolDownBow },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette ex bowing down"), kToolUpBow },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette signature key"), kToolCMajorAMinor },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette signature key sharp 1"), kToolGMajorEMinor },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette signature key sharp 2"), kToolDMajorBMinor },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette signature key sharp 3"), kToolAMajorFSharpMinor },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette signature key sharp 4"), kToolEMajorCSharpMinor },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette signature key sharp 5"), kToolBMajorGSharpMinor },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette signature key sharp 6"), kToolFSharpMajorDSharpMinor },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette signature key sharp 7"), kToolCSharpMajorASharpMinor },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette signature key flat 1"), kToolFMajorDMinor },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette signature key flat 2"), kToolBbMajorGMinor },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette signature key flat 3"), kToolEbMajorCMinor },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette signature key flat 4"), kToolAbMajorFMinor },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette signature key flat 5"), kToolDbMajorBbMinor },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette signature key flat 6"), kToolGbMajorEbMinor },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette signature key flat 7"), kToolCbMajorAbMinor },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette note 2/1"), kToolNote2_1 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette note 1/1"), kToolNote1_1 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette note 1/2"), kToolNote1_2 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette note 1/4"), kToolNote1_4 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette note 1/8"), kToolNote1_8 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette note 1/16"), kToolNote1_16 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette note 1/32"), kToolNote1_32 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette note 1/64"), kToolNote1_64 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette note 1/128"), kToolNote1_128 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette note cluster"), kToolCluster },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette note tie"), kToolTie },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette note tie multi"), kToolMultipleTie },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette note dot"), kToolDot },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette note dot double"), kToolDoubleDot },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette note grace acciaccatura"), kToolAcciaccatura },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette note grace appoggiatura"), kToolAppoggiatura },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette note accidental sharp"), kToolSharp },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette accidental sharp double"), kToolDoubleSharp },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette note accidental flat"), kToolFlat },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette accidental flat double"), kToolDoubleFlat },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette note accidental natural"), kToolNatural },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette note beam right"), kToolRightBeam },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette note beam left"), kToolLeftBeam },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette note beam middle"), kToolMiddleBeam },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette accidental parethesis modifier"), kToolParenthesis },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette ex ottava alto"), kToolOttavaAlto },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette ex ottava basso"), kToolOttavaBasso },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette rest 2/1"), kToolRest2_1 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette rest 1/1"), kToolRest1_1 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette rest 1/2"), kToolRest1_2 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette rest 1/4"), kToolRest1_4 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette rest 1/8"), kToolRest1_8 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette rest 1/16"), kToolRest1_16 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette rest 1/32"), kToolRest1_32 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette rest 1/64"), kToolRest1_64 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette rest 1/128"), kToolRest1_128 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette rest r/n"), kToolMultipleMeasureRest },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "ex tempo mark"), kToolMetronomeMark },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette tempo lento"), kToolLento },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette tempo largo"), kToolLargo },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette tempo adagio"), kToolAdagio },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette tempo andante"), kToolAndante },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette tempo allegro"), kToolAllegro },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette tempo allegretto"), kToolAllegretto },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette tempo presto"), kToolPresto },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette tempo prestissimo"), kToolPrestissimo },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette tempo atempo"), kToolATempo },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette ex tempo accel"), kToolAccelerando },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette ex tempo decel"), kToolDecel },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette ex tempo rit"), kToolRitenuto },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette ex text"), kToolText },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette ex lyric"), kToolLyric },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "ex guitar chord"), kToolGuitarChord },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette rehearsal text"), kToolRehearsalMarks },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette ex breath"), kToolBreath },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette time signature c"), kToolTimeSignatureC },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette time signature c/x"), kToolTimeSignatureCX },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette time signature 2/2"), kToolTimeSignature2_2 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette time signature 2/4"), kToolTimeSignature2_4 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette time signature 3/4"), kToolTimeSignature3_4 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette time signature 4/4"), kToolTimeSignature4_4 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette time signature 3/8"), kToolTimeSignature3_8 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette time signature 6/8"), kToolTimeSignature6_8 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette time signature custom"), kToolTimeSignatureCustom },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette rhytmic group duplet 2/3"), kToolDuplet },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette rhytmic group triplet 3/2"), kToolTriplet },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette rhytmic group quartuplet 4/3"), kToolQuadruplet },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette rhytmic group quintuplet 5/4"), kToolQuintuplet },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette rhytmic group sextuplet 6/4"), kToolSextuplet },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette rhytmic group septuplet 7/4"), kToolSeptuplet },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette rhytmic group custom n/m"), kToolCustomRhythmicGroup },
};

// Resolves a picture in three steps: the theme maps command and state to an icon id, GetImagePath
// maps that id to a path, and QPixmap loads the file. A null path gives an empty pixmap, and so
// does a file that QPixmap cannot load, so the caller needs no error handling of its own.
QPixmap ToolSearchImage(CTheme& theme, int nCommandId, int nState)
{
    const char* lpszPath = GetImagePath(int(theme.GetIconId(nCommandId, nState, 1, true)));
    return lpszPath ? QPixmap(QString::fromUtf8(lpszPath)) : QPixmap();
}

// Combines two pictures of a tool into one icon, state 0 for normal drawing and state 3 for
// disabled drawing. The files are loaded during the call, so the caller pays for it;
// CToolSearchItem::data keeps the result and pays once per row.
QIcon ToolSearchIcon(int nCommandId)
{
    QIcon icon;
    CTheme* pTheme = GetCurrentTheme();
    // Without a current theme a command cannot be mapped to an image, so the returned icon is null
    // and a view draws no picture.
    if (!pTheme)
        return icon;
    const QPixmap normal = ToolSearchImage(*pTheme, nCommandId, 0);
    // A picture of its own for the disabled state keeps Qt from deriving a greyed one from the
    // normal pixmap. If it is missing, the pixmap is null, addPixmap ignores it and Qt falls back
    // on the derived look.
    const QPixmap disabled = ToolSearchImage(*pTheme, nCommandId, 3);
    // Two pixmaps give up to four entries: Normal/On, Disabled/On, Normal/Off and Disabled/Off.
    // The picture then depends on the enabled state alone, whichever on or off state a view asks
    // for.
    for (QIcon::State state : { QIcon::On, QIcon::Off }) {
        icon.addPixmap(normal, QIcon::Normal, state);
        icon.addPixmap(disabled, QIcon::Disabled, state);
    }
    return icon;
}

} // namespace

// Fills the row before it belongs to a model, so the setters below notify no view. The first part
// of the prompt becomes the visible text and the second the tooltip; what the user reads is
// therefore not the phrase that is searched.
CToolSearchItem::CToolSearchItem(const QString& phrase, int nCommandId)
{
    const auto prompt = SplitPrompt(UINT(nCommandId));
    setText(QString::fromUtf8(prompt.first));
    setToolTip(QString::fromUtf8(prompt.second));
    // The phrase is kept apart from the display text. A QCompleter that is to match phrases needs
    // Qt::UserRole as its completion role, since its default role would see the prompt text
    // instead.
    setData(phrase, Qt::UserRole);
    // Qt::UserRole + 1 is also the default role of data(), so calling data() without an argument
    // returns the command id. The icon lookup reads the id back from this role, so role and type
    // must change in both places together.
    setData(nCommandId, Qt::UserRole + 1);
    // Both the manager and the action may be absent. Then no connection is made, m_actionChanged
    // stays invalid and the row keeps the enabled state that QStandardItem starts with.
    QMQtActionManager* pManager = QMQtActionManager::InstanceIfCreated();
    // The action is sender and context object at once, so Qt drops the connection when the action
    // is destroyed and the lambda cannot run with a dead pAction. The lambda also captures this,
    // but the item is no QObject and Qt cannot notice its end; the destructor has to cut the
    // connection. QAction::changed fires for other property changes too, in which case setEnabled
    // just gets the same value again.
    if (QMQtAction* pAction = pManager ? pManager->FindAction(nCommandId) : nullptr)
        m_actionChanged = QObject::connect(
            pAction, &QAction::changed, pAction, [this, pAction] { setEnabled(pAction->isEnabled()); });
}

// Answers the decoration role from the cached icon and leaves all other roles to the base class.
// Views call this through a const item, which is why the cache members are mutable.
QVariant CToolSearchItem::data(int nRole) const
{
    if (nRole != Qt::DecorationRole)
        return QStandardItem::data(nRole);
    // A flag is needed besides the icon because a null icon is a valid result. Testing
    // m_icon.isNull() instead would repeat the theme lookup at each request for a tool that has no
    // picture.
    if (!m_bIconRead) {
        // Nothing clears this flag, so the first answer stands for the life of the item, even an
        // empty one obtained without a theme. A theme that becomes current later shows only in
        // rows whose icon has not been read yet.
        m_bIconRead = true;
        // The base class is called by name to fetch the stored id directly, without another pass
        // through this override.
        m_icon = ToolSearchIcon(QStandardItem::data(Qt::UserRole + 1).toInt());
    }
    return m_icon;
}

// The action can outlive the row, for instance when the model is destroyed first. Without the
// disconnect its next changed signal would call setEnabled on a deleted item.
CToolSearchItem::~CToolSearchItem()
{
    // The handle tests false when no connection was made and also when the action has already gone
    // and taken the connection with it.
    if (m_actionChanged)
        QObject::disconnect(m_actionChanged);
}

// Element n of this list belongs to row n of a model, because the constructor below appends in the
// same order. The reference stays valid until the program's static objects are destroyed.
const std::vector<std::pair<QString, int>>& CToolSearchModel::GetPhrases()
{
    // The lambda is called on the spot and fills the static exactly once, which C++ guarantees
    // even if several threads arrive together. Translators must be installed before the first
    // call, since a later change of language does not reach the stored phrases. Where no
    // translation is found, translate returns the English source text, so the list has one element
    // per table entry in any language.
    static const std::vector<std::pair<QString, int>> s_phrases = [] {
        std::vector<std::pair<QString, int>> phrases;
        for (const TToolSearchPhrase& entry : kToolSearchPhrases)
            phrases.emplace_back(
                QCoreApplication::translate("CToolSearchModel", entry.lpszPhrase), entry.nCommandId);
        return phrases;
    }();
    return s_phrases;
}

CToolSearchModel::CToolSearchModel(QObject* pParent)
    : QStandardItemModel(pParent)
{
    // appendRow gives the item to the model, which deletes it later and so runs the disconnect in
    // its destructor. An item looks for its action only while it is being constructed, so the
    // actions should be registered before the model is built; a row made earlier stays
    // unconnected.
    for (const auto& phrase : GetPhrases())
        appendRow(new CToolSearchItem(phrase.first, phrase.second));
}

// Goes from the application to the main frame to the model and stops at the first null. Callers
// that may run during start-up or shutdown have to test the result.
CToolSearchModel* GetToolSearchModel()
{
    CQuavermont4App* pApp = GetQuavermont4App();
    CMainFrame* pMain = pApp ? pApp->GetMainFrame() : nullptr;
    return pMain ? pMain->GetToolSearchModel() : nullptr;
}

} // namespace qm
