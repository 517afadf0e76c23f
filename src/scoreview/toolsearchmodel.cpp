#include "scoreview/toolsearchmodel.h"

#include "framework/windows/actionmanager.h"
#include "framework/windows/qmqtaction.h"
#include "resources/resourcepathtables.h"
#include "resources/resourcestrings.h"
#include "resources/theme.h"
#include "shell/mainframe.h"
#include "shell/quavermont4app.h"

#include <QCoreApplication>
#include <QIcon>
#include <QPixmap>
#include <QPointer>

namespace qm {

namespace {

struct TToolSearchPhrase
{
    const char* lpszPhrase;
    int nCommandId;
};

constexpr TToolSearchPhrase kToolSearchPhrases[] = {
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette accidental sharp"), 16416 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette accidental sharp double"), 16417 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette accidental flat"), 16418 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette accidental flat double"), 16419 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette accidental natural"), 16420 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette accidental parethesis modifier"), 16421 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette articulation legato"), 16436 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette ex gruppetto"), 16548 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette articulation fermata"), 16439 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette articulation staccato"), 16434 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette articulation portato"), 16435 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette articulation accent"), 16437 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "articulation accent invert"), 16438 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette articulation trill"), 16440 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette articulation mordent"), 16441 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette articulation mordent invert"), 16442 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette articulation tremolo1"), 16443 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette articulation tremolo2"), 16444 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette articulation tremolo3"), 16445 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette articulation tremolo4"), 16446 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette articulation alttremolo1"), 16564 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette articulation alttremolo2"), 16565 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette articulation alttremolo3"), 16566 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette articulation alttremolo4"), 16567 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette articulation arpeggio"), 16556 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette articulation glissando"), 16557 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette barline simple"), 16456 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette barline double"), 16457 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette barline repeat left"), 16459 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette barline repeat right"), 16460 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette barline repeat double"), 16461 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette barline ending"), 16458 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette repeat alt open"), 16468 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette repeat alt close"), 16469 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette ex rep measure"), 16473 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette barline repeat da capo al segno"), 16465 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette barline repeat da capo al fine"), 16463 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette barline repeat ds al fine"), 16470 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette barline repeat da capo al coda"), 16462 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette barline repeat dal segno al coda"), 16464 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette barline repeat dc"), 16559 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette barline repeat ds"), 16560 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette barline repeat segno"), 16467 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette barline repeat fine"), 16466 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette ex rep coda"), 16471 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette rep to coda"), 16472 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette clef treble"), 16447 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette clef treble ottava alta"), 16452 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette clef treble ottava bassa"), 16453 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette clef bass"), 16448 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette clef bass ottava alta"), 16454 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette clef bass ottava bassa"), 16455 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette clef mezzosoprano"), 16449 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette clef alto"), 16450 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette clef tenor"), 16451 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette dynamic harpins left"), 16504 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette dynamic harpins right"), 16505 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette dynamic cresc"), 16506 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette dynamic decresc"), 16507 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette dynamic ffff"), 16555 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette dynamic fff"), 16515 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette dynamic ff"), 16514 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette dynamic f"), 16513 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette dynamic mf"), 16512 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette dynamic fp"), 16558 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette dynamic mp"), 16511 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette dynamic p"), 16510 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette dynamic pp"), 16509 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette dynamic ppp"), 16508 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette dynamic pppp"), 16554 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette ex dyn sfp"), 16516 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette ex dyn sfz"), 16517 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette articulation expression"), 16563 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette ex pedal multi v"), 16534 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette ex pedal n"), 16535 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette ex pedal ped"), 16532 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette ex pedal aster"), 16533 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette ex bowing up"), 16549 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette ex bowing down"), 16550 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette signature key"), 16482 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette signature key sharp 1"), 16483 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette signature key sharp 2"), 16484 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette signature key sharp 3"), 16485 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette signature key sharp 4"), 16486 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette signature key sharp 5"), 16487 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette signature key sharp 6"), 16488 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette signature key sharp 7"), 16489 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette signature key flat 1"), 16490 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette signature key flat 2"), 16491 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette signature key flat 3"), 16492 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette signature key flat 4"), 16493 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette signature key flat 5"), 16494 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette signature key flat 6"), 16495 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette signature key flat 7"), 16496 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette note 2/1"), 16400 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette note 1/1"), 16401 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette note 1/2"), 16402 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette note 1/4"), 16403 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette note 1/8"), 16404 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette note 1/16"), 16405 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette note 1/32"), 16406 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette note 1/64"), 16407 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette note 1/128"), 16408 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette note cluster"), 16409 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette note tie"), 16414 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette note tie multi"), 16415 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette note dot"), 16432 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette note dot double"), 16433 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette note grace acciaccatura"), 16574 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette note grace appoggiatura"), 16575 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette note accidental sharp"), 16416 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette accidental sharp double"), 16417 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette note accidental flat"), 16418 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette accidental flat double"), 16419 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette note accidental natural"), 16420 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette note beam right"), 16410 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette note beam left"), 16412 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette note beam middle"), 16411 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette accidental parethesis modifier"), 16421 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette ex ottava alto"), 16546 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette ex ottava basso"), 16547 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette rest 2/1"), 16422 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette rest 1/1"), 16423 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette rest 1/2"), 16424 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette rest 1/4"), 16425 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette rest 1/8"), 16426 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette rest 1/16"), 16427 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette rest 1/32"), 16428 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette rest 1/64"), 16429 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette rest 1/128"), 16430 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette rest r/n"), 16431 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "ex tempo mark"), 16528 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette tempo lento"), 16518 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette tempo largo"), 16519 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette tempo adagio"), 16520 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette tempo andante"), 16521 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette tempo allegro"), 16522 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette tempo allegretto"), 16523 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette tempo presto"), 16524 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette tempo prestissimo"), 16525 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette tempo atempo"), 16562 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette ex tempo accel"), 16527 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette ex tempo decel"), 16552 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette ex tempo rit"), 16526 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette ex text"), 16529 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette ex lyric"), 16530 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "ex guitar chord"), 16531 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette rehearsal text"), 16577 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette ex breath"), 16551 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette time signature c"), 16474 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette time signature c/x"), 16475 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette time signature 2/2"), 16476 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette time signature 2/4"), 16477 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette time signature 3/4"), 16478 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette time signature 4/4"), 16479 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette time signature 3/8"), 16480 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette time signature 6/8"), 16481 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette time signature custom"), 16497 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette rhytmic group duplet 2/3"), 16498 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette rhytmic group triplet 3/2"), 16499 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette rhytmic group quartuplet 4/3"), 16500 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette rhytmic group quintuplet 5/4"), 16501 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette rhytmic group sextuplet 6/4"), 16502 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette rhytmic group septuplet 7/4"), 16561 },
    { QT_TRANSLATE_NOOP("CToolSearchModel", "palette rhytmic group custom n/m"), 16503 },
};

QPixmap ToolSearchImage(CTheme& theme, int nCommandId, int nState)
{
    const char* lpszPath = GetImagePath(int(theme.GetIconId(nCommandId, nState, 1, true)));
    return lpszPath ? QPixmap(QString::fromUtf8(lpszPath)) : QPixmap();
}

QIcon ToolSearchIcon(int nCommandId)
{
    QIcon icon;
    CTheme* pTheme = GetCurrentTheme();
    if (!pTheme)
        return icon;
    const QPixmap normal = ToolSearchImage(*pTheme, nCommandId, 0);
    const QPixmap disabled = ToolSearchImage(*pTheme, nCommandId, 3);
    for (QIcon::State state : { QIcon::On, QIcon::Off }) {
        icon.addPixmap(normal, QIcon::Normal, state);
        icon.addPixmap(disabled, QIcon::Disabled, state);
    }
    return icon;
}

} // namespace

CToolSearchItem::CToolSearchItem(const QString& phrase, int nCommandId)
{
    const auto prompt = SplitCommandPrompt(UINT(nCommandId));
    setText(QString::fromUtf8(prompt.first));
    setToolTip(QString::fromUtf8(prompt.second));
    setData(phrase, Qt::UserRole);
    setData(nCommandId, Qt::UserRole + 1);
    QMQtActionManager* pManager = QMQtActionManager::InstanceIfCreated();
    if (QMQtAction* pAction = pManager ? pManager->FindAction(nCommandId) : nullptr)
        m_actionChanged = QObject::connect(
            pAction, &QAction::changed, pAction, [this, pAction] { setEnabled(pAction->isEnabled()); });
}

QVariant CToolSearchItem::data(int nRole) const
{
    if (nRole != Qt::DecorationRole)
        return QStandardItem::data(nRole);
    if (!m_bIconRead) {
        m_bIconRead = true;
        m_icon = ToolSearchIcon(QStandardItem::data(Qt::UserRole + 1).toInt());
    }
    return m_icon;
}

CToolSearchItem::~CToolSearchItem()
{
    if (m_actionChanged)
        QObject::disconnect(m_actionChanged);
}

const std::vector<std::pair<QString, int>>& CToolSearchModel::GetPhrases()
{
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
    for (const auto& phrase : GetPhrases())
        appendRow(new CToolSearchItem(phrase.first, phrase.second));
}

CToolSearchModel* GetToolSearchModel()
{
    static QPointer<CToolSearchModel> s_pModel;
    CQuavermont4App* pApp = GetQuavermont4App();
    CMainFrame* pMain = pApp ? pApp->GetMainFrame() : nullptr;
    if (!s_pModel && pMain)
        s_pModel = new CToolSearchModel(pMain);
    return s_pModel;
}

} // namespace qm
