/*
 * Builds a drum pattern from the drum notes in a range of measures of a MIDI document and saves it
 * under the name the user gives. OnInitDialog fills the combos and calls UpdateRanges, which also
 * runs when a spin box or the track changes and keeps begin and length inside the available
 * measures. OnOK reads the controls, checks the name, has MakePattern collect the notes and closes
 * the dialog only after a successful save. Begin is 1-based in the members and controls, while the
 * helpers count measures from 0.
 */
#include "dialogs/drumtrackcreatedialog.h"

#include "framework/core/globals.h"
#include "framework/windows/dataexchange.h"
#include "framework/windows/eventguard.h"
#include "framework/windows/qmqtspinbox.h"
#include "framework/windows/signalblocker.h"
#include "midi/model/midi.h"
#include "midi/model/midiinstrument.h"
#include "midi/model/midiiterator.h"
#include "midi/model/midimeasure.h"
#include "midi/model/midinote.h"
#include "midi/model/midipart.h"
#include "midi/model/midisystem.h"
#include "midi/model/miditrack.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace qm {

namespace {

constexpr UINT kDrumCreateAllId = 61478;
constexpr UINT kDrumCreateNoNameId = 61467;
constexpr UINT kDrumCreateExistsId = 61468;
constexpr UINT kDrumCreateNoEventsId = 61469;

QString DrumCreateTr(const char* lpszText)
{
    return QCoreApplication::translate("CDrumTrackCreateDialog", lpszText);
}

// Holds plain pointers to the controls, null until setupUi has run. The widgets are children of
// the dialog or its group box, so Qt deletes them and this struct frees nothing.
struct DrumCreateForm
{
    QComboBox* trackCombo = nullptr;
    QMQtSpinBox* beginSpin = nullptr;
    QMQtSpinBox* lengthSpin = nullptr;
    QComboBox* styleCombo = nullptr;
    QLineEdit* nameEdit = nullptr;
    QDialogButtonBox* buttonBox = nullptr;

    void setupUi(QDialog* pDialog)
    {
        pDialog->setObjectName(QStringLiteral("CDrumTrackCreateDialog"));
        pDialog->setWindowTitle(DrumCreateTr("Generate Automatic Drumtrack Pattern"));
        pDialog->resize(334, 250);
        auto* pLayout = new QVBoxLayout(pDialog);
        auto* pSource = new QGroupBox(DrumCreateTr("Definition source:"), pDialog);
        auto* pGrid = new QGridLayout(pSource);
        pGrid->addWidget(new QLabel(DrumCreateTr("Track:"), pSource), 0, 0);
        trackCombo = new QComboBox(pSource);
        trackCombo->setObjectName(QStringLiteral("trackCombo"));
        pGrid->addWidget(trackCombo, 0, 1);
        pGrid->addWidget(new QLabel(DrumCreateTr("Begining measure:"), pSource), 1, 0);
        beginSpin = new QMQtSpinBox(pSource);
        beginSpin->setObjectName(QStringLiteral("beginSpin"));
        pGrid->addWidget(beginSpin, 1, 1);
        pGrid->addWidget(new QLabel(DrumCreateTr("Length (in measures):"), pSource), 2, 0);
        lengthSpin = new QMQtSpinBox(pSource);
        lengthSpin->setObjectName(QStringLiteral("lengthSpin"));
        pGrid->addWidget(lengthSpin, 2, 1);
        pLayout->addWidget(pSource);
        auto* pOwn = new QGridLayout();
        pOwn->addWidget(new QLabel(DrumCreateTr("Style:"), pDialog), 0, 0);
        styleCombo = new QComboBox(pDialog);
        styleCombo->setObjectName(QStringLiteral("styleCombo"));
        pOwn->addWidget(styleCombo, 0, 1);
        pOwn->addWidget(new QLabel(DrumCreateTr("Name:"), pDialog), 1, 0);
        nameEdit = new QLineEdit(pDialog);
        nameEdit->setObjectName(QStringLiteral("nameEdit"));
        pOwn->addWidget(nameEdit, 1, 1);
        pLayout->addLayout(pOwn);
        buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, pDialog);
        buttonBox->setObjectName(QStringLiteral("buttonBox"));
        buttonBox->button(QDialogButtonBox::Ok)->setText(DrumCreateTr("Generate >>>"));
        buttonBox->setCenterButtons(true);
        pLayout->addWidget(buttonBox);
    }
};

DrumCreateForm* DrumCreateFormOf(const CDialog& dialog)
{
    QMQtDialog* pWindow = dialog.GetDialogWidget();
    return pWindow ? pWindow->GetFormUi<DrumCreateForm>() : nullptr;
}

int DrumCreatePartMeasures(const CMidiPart& part)
{
    int nCount = 0;
    for (int i = 0; i < part.GetSystemCount(); ++i) {
        if (const CMidiSystem* pSystem = part.GetSystem(i))
            nCount += pSystem->GetBarCount();
    }
    return nCount;
}

// The system of the part holding measure nMeasure (0-based) and that measure's start tick.
const CMidiSystem* DrumCreateMeasureStart(const CMidiPart& part, int nMeasure, long long& start)
{
    // nFirst is the 0-based number of the current system's first measure. With systems of 4 and 3
    // bars, measure 5 fails 5 < 4, nFirst becomes 4, 5 < 7 holds, and the start is one measure
    // length after the second system's start.
    int nFirst = 0;
    for (int i = 0; i < part.GetSystemCount(); ++i) {
        const CMidiSystem* pSystem = part.GetSystem(i);
        if (!pSystem)
            continue;
        if (nMeasure < nFirst + pSystem->GetBarCount()) {
            start = pSystem->GetStartTime() + (nMeasure - nFirst) * pSystem->GetMeasureLength();
            return pSystem;
        }
        nFirst += pSystem->GetBarCount();
    }
    return nullptr;
}

CString DrumCreateString(UINT nId)
{
    CString text;
    text.LoadString(nId);
    return text;
}

} // namespace

CDrumTrackCreateDialog::CDrumTrackCreateDialog(CMidi* pMidi, CWnd* pParentWnd)
    : CDialog(IDD, pParentWnd)
    , m_pMidi(pMidi)
{
    RegisterUiFactory(this, [this] {
        QMQtDialog* pWindow = MakeFormDialog<DrumCreateForm>(this);
        DrumCreateForm* f = pWindow->GetFormUi<DrumCreateForm>();
        if (!f)
            return pWindow;
        // The data exchange finds controls by id. A spin box and its inner line edit get separate
        // ids because DoDataExchange works on the text of the line edit.
        SetControlId(f->trackCombo, IDC_TRACK);
        SetControlId(f->beginSpin, IDC_BEGIN_SPIN);
        SetControlId(f->beginSpin->GetLineEdit(), IDC_BEGIN);
        SetControlId(f->lengthSpin, IDC_LENGTH_SPIN);
        SetControlId(f->lengthSpin->GetLineEdit(), IDC_LENGTH);
        SetControlId(f->styleCombo, IDC_STYLE);
        SetControlId(f->nameEdit, IDC_NAME);
        for (QMQtSpinBox* pSpin : { f->beginSpin, f->lengthSpin })
            QObject::connect(pSpin, QOverload<int>::of(&QSpinBox::valueChanged), this,
                GuardedSlot("UpdateRanges", [this](int) { UpdateRanges(); }));
        QObject::connect(f->trackCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            GuardedSlot("UpdateRanges", [this](int) { UpdateRanges(); }));
        return pWindow;
    });
}

CDrumTrackCreateDialog::~CDrumTrackCreateDialog()
{
    DestroyOnDelete();
}

void CDrumTrackCreateDialog::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    // Track and style travel as combo indexes. The style index equals the style number because
    // OnInitDialog adds the styles in order from 0; a track is reached through the item's data
    // instead.
    DDX_CBIndex(pDX, int(IDC_TRACK), m_nTrack);
    DDX_Text(pDX, int(IDC_BEGIN), m_nBegin);
    DDX_Text(pDX, int(IDC_LENGTH), m_nLength);
    DDX_CBIndex(pDX, int(IDC_STYLE), m_nStyle);
    DDX_Text(pDX, int(IDC_NAME), m_strName);
}

BOOL CDrumTrackCreateDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    DrumCreateForm* f = DrumCreateFormOf(*this);
    if (!m_pMidi || !f)
        return TRUE;
    {
        // Without the blocks, filling the track combo would change its current index and run
        // UpdateRanges on a half-filled list.
        CSignalBlocker blockTracks(f->trackCombo);
        CSignalBlocker blockStyles(f->styleCombo);
        f->trackCombo->clear();
        f->styleCombo->clear();
        for (CMidiTrack* pTrack = m_pMidi->GetFirstTrack(); pTrack; pTrack = m_pMidi->GetNextTrack(pTrack))
            f->trackCombo->addItem(QString::fromUtf8(pTrack->GetTitle(false).GetString()),
                QVariant::fromValue(static_cast<void*>(pTrack)));
        // The entry for all tracks carries a null pointer, which UpdateRanges and MakePattern take
        // as no single track. It is last and preselected, whatever m_nTrack held before.
        f->trackCombo->addItem(QString::fromUtf8(DrumCreateString(kDrumCreateAllId).GetString()),
            QVariant::fromValue(static_cast<void*>(nullptr)));
        f->trackCombo->setCurrentIndex(f->trackCombo->count() - 1);
        for (int nStyle = 0; nStyle < CDrumData::STYLE_COUNT; ++nStyle)
            f->styleCombo->addItem(QString::fromUtf8(GetDrumStyleName(nStyle).GetString()), nStyle);
        f->styleCombo->setCurrentIndex(std::clamp(m_nStyle, 0, CDrumData::STYLE_COUNT - 1));
    }
    // Must run before m_bInitialised is set: this first call fits the members to the document and
    // writes them to the spin boxes, while later calls read the controls first.
    UpdateRanges();
    m_bInitialised = true;
    return TRUE;
}

void CDrumTrackCreateDialog::UpdateRanges()
{
    DrumCreateForm* f = DrumCreateFormOf(*this);
    if (!f || !m_pMidi)
        return;
    if (m_bInitialised && !UpdateData(TRUE))
        return;
    m_nTrack = f->trackCombo->currentIndex();
    auto* pTrack = static_cast<CMidiTrack*>(f->trackCombo->currentData().value<void*>());
    const int n = pTrack && pTrack->GetPart() ? DrumCreatePartMeasures(*pTrack->GetPart())
                                              : m_pMidi->GetMeasureCount();
    // Begin is settled before length, because the room left for the length depends on it. The
    // outer max keeps begin at 1 even when n is 0.
    m_nBegin = std::max(std::min(m_nBegin, n), 1);
    m_nLength = std::max(m_nLength, 1);
    // With n = 8, begin 6 and length 5, 11 > 8 cuts the length to 3, measures 6 to 8. An exact fit
    // also enters: begin 6 and length 3 give 9 > 8, and 8 - 6 + 1 is again 3.
    if (m_nBegin + m_nLength > n)
        m_nLength = std::max(n - m_nBegin + 1, 1);
    // setRange and setValue can emit valueChanged, which would call UpdateRanges again in the
    // middle of this update.
    CSignalBlocker blockBegin(f->beginSpin);
    CSignalBlocker blockLength(f->lengthSpin);
    f->beginSpin->setRange(1, std::max(short(n), short(1)));
    f->lengthSpin->setRange(1, std::max(short(n - m_nBegin + 1), short(1)));
    f->beginSpin->setValue(m_nBegin);
    f->lengthSpin->setValue(m_nLength);
    // The exchange reads these line edits, so their text must match the members before the next
    // UpdateData.
    f->beginSpin->GetLineEdit()->setText(QString::number(m_nBegin));
    f->lengthSpin->GetLineEdit()->setText(QString::number(m_nLength));
}

CDrumData CDrumTrackCreateDialog::MakePattern() const
{
    CDrumData pattern;
    pattern.SetName(m_strName);
    if (!m_pMidi || m_pMidi->GetPartCount() == 0)
        return pattern;
    // Stays null for the entry of all tracks, for an index of -1 and when there is no window; the
    // whole document is then read.
    CMidiTrack* pTrack = nullptr;
    if (DrumCreateForm* f = DrumCreateFormOf(*this))
        pTrack = static_cast<CMidiTrack*>(f->trackCombo->itemData(m_nTrack).value<void*>());
    CMidiPart* pPart = pTrack && pTrack->GetPart() ? pTrack->GetPart() : m_pMidi->GetPart(0);
    const int nMeasures = DrumCreatePartMeasures(*pPart);
    // Turns the 1-based choice into 0-based first and last measures: begin 3 and length 2 give b =
    // 2 and nLast = 3. nLast is cut to the part's last measure.
    const int b = std::max(m_nBegin - 1, 0);
    const int nLast = std::min(b + std::max(m_nLength, 1) - 1, nMeasures - 1);
    long long start = 0;
    long long lastStart = 0;
    const CMidiSystem* pFirst = DrumCreateMeasureStart(*pPart, b, start);
    const CMidiSystem* pLastSystem = DrumCreateMeasureStart(*pPart, nLast, lastStart);
    if (!pFirst || !pLastSystem)
        return pattern;
    const long long end = lastStart + pLastSystem->GetMeasureLength();
    // The pattern takes its beat count from the range's first system, though each event below is
    // converted with the numerator of its own system.
    pattern.SetBeats(WORD(std::max(pFirst->GetNumerator(), 1)));
    pattern.SetStyle(BYTE(std::clamp(m_nStyle, 0, CDrumData::STYLE_COUNT - 1)));

    std::unique_ptr<IMidiIterator> pIterator;
    if (pTrack)
        pIterator = std::make_unique<CMidiTrackIterator>(true, pTrack, nullptr, false);
    else
        pIterator = std::make_unique<CMidiFlatIterator>(true, *m_pMidi, false);
    pIterator->Seek(0, int(start));
    while (pIterator->MoveNext() && pIterator->IsValid()) {
        const CMidiPosition& position = pTrack ? static_cast<CMidiTrackIterator&>(*pIterator).GetPosition()
                                               : static_cast<CMidiFlatIterator&>(*pIterator).GetPosition();
        auto* pNote = dynamic_cast<CMidiNote*>(position.GetEvent());
        const long long tick = pIterator->GetTime0();
        // Tested before the note filter, so an event of any kind at or past the end stops the
        // loop. This relies on the iterator delivering events in time order.
        if (tick >= end)
            break;
        // A note tied to an earlier one is a continuation and adds no event of its own; the first
        // note of the tie gets its length from GetTiedDuration.
        if (!pNote || pNote->GetTiePrevious() || !pNote->GetInstrument() || !pNote->GetInstrument()->IsDrum())
            continue;
        // The note's measure in its own part, counted from the range's first measure: the range's
        // part numbers no system of another part, which would put the note before the pattern.
        const CMidiPart* pNotePart = pNote->GetMeasure() ? pNote->GetMeasure()->GetPart() : pPart;
        const CMidiSystem* pSystem = pNotePart ? pNotePart->FindSystemAt(tick, false) : nullptr;
        if (!pSystem || pSystem->GetMeasureLength() <= 0)
            continue;
        const long long measureLength = pSystem->GetMeasureLength();
        // For a system starting at tick 3840 with measures of 1920, a note at 6000 gives 2160 /
        // 1920 = 1, the second measure, and leaves 240 ticks inside it. If that system's first
        // measure is number 2 and b is 2, the event lands in pattern measure 1.
        const long long inSystem = (tick - pSystem->GetStartTime()) / measureLength;
        const int nMeasure = pNotePart->GetFirstMeasureNumber(pSystem) + int(inSystem);
        TDrumEvent event;
        event.measure = WORD(nMeasure - b);
        event.key = BYTE(pNote->GetKey());
        event.velocity = BYTE(pNote->GetVelocity());
        event.SetFromTicks(int(tick - pSystem->GetStartTime() - inSystem * measureLength),
            int(pNote->GetTiedDuration(0)), int(measureLength), std::max(pSystem->GetNumerator(), 1));
        pattern.AddEvent(event);
    }
    // Uses the requested length, since trailing measures without drum notes leave no event to show
    // that they belong to the range.
    pattern.ExtendMeasures(std::max(m_nLength, 1));
    return pattern;
}

void CDrumTrackCreateDialog::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    if (m_strName.IsEmpty()) {
        AfxMessageBox(kDrumCreateNoNameId, MB_OK | MB_ICONSTOP);
        return;
    }
    if (!IsSafeDrumPatternName(m_strName)) {
        AfxMessageBox(
            DrumCreateTr("\"%1\" cannot be a pattern name: a name must not begin with \".\" or hold "
                         "\"/\", \"\\\", \"..\" or control characters.")
                .arg(QString::fromUtf8(m_strName.GetString()))
                .toUtf8()
                .constData(),
            MB_OK | MB_ICONSTOP);
        return;
    }
    CDrumData probe;
    probe.SetName(m_strName);
    if (probe.ExistsInUserFolders() && AfxMessageBox(kDrumCreateExistsId, MB_YESNO | MB_ICONQUESTION) == IDNO)
        return;
    // m_pattern is replaced even when a later step fails, so GetPattern returns the last generated
    // pattern, not necessarily a saved one.
    m_pattern = MakePattern();
    if (!m_pattern.HasEvents()) {
        AfxMessageBox(kDrumCreateNoEventsId, MB_OK | MB_ICONSTOP);
        return;
    }
    // Save tells the user itself when the file cannot be written; the dialog then stays open.
    if (!m_pattern.Save())
        return;
    EndDialog(IDOK);
}

} // namespace qm
