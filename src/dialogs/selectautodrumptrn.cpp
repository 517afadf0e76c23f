/*
 * Builds a score's automatic drum track from pattern files. The dialog edits its own m_track, and
 * the score changes only when RunAutoDrumTrackDialog sees IDOK and executes one operation.
 * Handlers change m_track first; Refresh then rebuilds the entry list from it, restores the
 * selection and has ShowCurrent fill the range fields. Code that writes to these widgets blocks
 * their signals, since the signals lead back into the same handlers. Measures count from 1 on
 * screen and from 0 in the entries. Deleting and cloning act on the pattern files at once, so
 * Cancel does not take them back.
 */
#include "dialogs/selectautodrumptrn.h"

#include "editing/edittransaction.h"
#include "editing/structureoperations.h"
#include "framework/core/globals.h"
#include "framework/windows/dataexchange.h"
#include "framework/windows/eventguard.h"
#include "framework/windows/signalblocker.h"
#include "score/model/part.h"
#include "score/model/score.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>
#include <memory>

namespace qm {

namespace {

// The context is fixed, so translations must be filed under this class name; without one Qt
// returns the source text.
QString DrumDlgTr(const char* lpszText)
{
    return QCoreApplication::translate("CSelectAutoDrumPtrn", lpszText);
}

// CString bytes are taken as UTF-8, matching the toUtf8 calls that go the other way; mixing in
// another encoding would damage names and paths with non-ASCII letters.
QString DrumDlgText(const CString& text)
{
    return QString::fromUtf8(text.GetString());
}

// A spin button beside its edit: the arrows write their value into the edit.
QSpinBox* MakeDrumDlgSpin(QWidget* pParent, const char* lpszName, QLineEdit* pBuddy)
{
    auto* pSpin = new QSpinBox(pParent);
    pSpin->setObjectName(QString::fromLatin1(lpszName));
    pSpin->setFixedWidth(22);
    // The link runs one way. Typing in the begin or end edit reaches its spin button through the
    // edit's own handler and ShowCurrent.
    QObject::connect(pSpin, QOverload<int>::of(&QSpinBox::valueChanged), pBuddy,
        [pBuddy](int nValue) { pBuddy->setText(QString::number(nValue)); });
    return pSpin;
}

// The dialog's widgets, with the pattern library on the left and the track on the right. They are
// children of the dialog and are deleted with it.
struct AutoDrumForm
{
    QTableWidget* patternTable = nullptr;
    QListWidget* entryList = nullptr;
    QLineEdit* fromEdit = nullptr;
    QSpinBox* fromSpin = nullptr;
    QPushButton* insertButton = nullptr;
    QPushButton* insertSilentButton = nullptr;
    QPushButton* deleteEntryButton = nullptr;
    QPushButton* deleteAllButton = nullptr;
    QPushButton* swapPrevButton = nullptr;
    QPushButton* swapNextButton = nullptr;
    QLineEdit* beginEdit = nullptr;
    QSpinBox* beginSpin = nullptr;
    QLineEdit* endEdit = nullptr;
    QSpinBox* endSpin = nullptr;
    QPushButton* modifyButton = nullptr;
    QPushButton* deletePatternButton = nullptr;
    QPushButton* cloneButton = nullptr;
    QPushButton* newPatternButton = nullptr;
    QComboBox* partCombo = nullptr;
    QLabel* partLabel = nullptr;
    QDialogButtonBox* buttonBox = nullptr;

    static QPushButton* Button(QWidget* pParent, const char* lpszName, const char* lpszText)
    {
        auto* pButton = new QPushButton(DrumDlgTr(lpszText), pParent);
        pButton->setObjectName(QString::fromLatin1(lpszName));
        // Keeps Enter in an edit from pressing one of these buttons.
        pButton->setAutoDefault(false);
        return pButton;
    }

    void setupUi(QDialog* pDialog)
    {
        pDialog->setObjectName(QStringLiteral("CSelectAutoDrumPtrn"));
        pDialog->setWindowTitle(DrumDlgTr("Automatic Drum Track"));
        pDialog->resize(921, 420);
        auto* pRow = new QHBoxLayout(pDialog);

        auto* pLibrary = new QVBoxLayout();
        // Column 0 must stay the name: FillTable, SelectedPatternName and OnPatternSelected read
        // it and the built-in mark from there.
        patternTable = new QTableWidget(0, 4, pDialog);
        patternTable->setObjectName(QStringLiteral("patternTable"));
        patternTable->setHorizontalHeaderLabels(
            { DrumDlgTr("Drum pattern"), DrumDlgTr("Style"), DrumDlgTr("Beats"), DrumDlgTr("Measures") });
        // One whole row at a time, so the first selected item is enough to find the chosen
        // pattern.
        patternTable->setSelectionMode(QAbstractItemView::SingleSelection);
        patternTable->setSelectionBehavior(QAbstractItemView::SelectRows);
        // The name is the key to the record and the file, so it may not be edited in place.
        patternTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
        patternTable->verticalHeader()->setVisible(false);
        // The user can reorder the rows, so a row number says nothing about the position in
        // m_patterns; lookups go by name.
        patternTable->setSortingEnabled(true);
        pLibrary->addWidget(patternTable, 1);
        auto* pFiles = new QHBoxLayout();
        modifyButton = Button(pDialog, "modifyButton", "Modify");
        deletePatternButton = Button(pDialog, "deletePatternButton", "Delete");
        cloneButton = Button(pDialog, "cloneButton", "Clone");
        newPatternButton = Button(pDialog, "newPatternButton", "New Pattern");
        for (QPushButton* pButton : { modifyButton, deletePatternButton, cloneButton, newPatternButton })
            pFiles->addWidget(pButton);
        pLibrary->addLayout(pFiles);
        pRow->addLayout(pLibrary, 3);

        auto* pTrack = new QVBoxLayout();
        auto* pFrom = new QHBoxLayout();
        pFrom->addWidget(new QLabel(DrumDlgTr("from measure no."), pDialog));
        fromEdit = new QLineEdit(pDialog);
        fromEdit->setObjectName(QStringLiteral("fromEdit"));
        pFrom->addWidget(fromEdit);
        fromSpin = MakeDrumDlgSpin(pDialog, "fromSpin", fromEdit);
        pFrom->addWidget(fromSpin);
        insertButton = Button(pDialog, "insertButton", "Insert");
        insertSilentButton = Button(pDialog, "insertSilentButton", "Insert Silents");
        pFrom->addWidget(insertButton);
        pFrom->addWidget(insertSilentButton);
        pTrack->addLayout(pFrom);
        entryList = new QListWidget(pDialog);
        entryList->setObjectName(QStringLiteral("entryList"));
        pTrack->addWidget(entryList, 1);
        auto* pEdit = new QGridLayout();
        deleteEntryButton = Button(pDialog, "deleteEntryButton", "X");
        deleteAllButton = Button(pDialog, "deleteAllButton", "Delete all");
        swapPrevButton = Button(pDialog, "swapPrevButton", "Swap with prev.");
        swapNextButton = Button(pDialog, "swapNextButton", "Swap with next");
        pEdit->addWidget(deleteEntryButton, 0, 0);
        pEdit->addWidget(deleteAllButton, 0, 1);
        pEdit->addWidget(swapPrevButton, 0, 2);
        pEdit->addWidget(swapNextButton, 0, 3);
        pEdit->addWidget(new QLabel(DrumDlgTr("Begin:"), pDialog), 1, 0);
        beginEdit = new QLineEdit(pDialog);
        beginEdit->setObjectName(QStringLiteral("beginEdit"));
        pEdit->addWidget(beginEdit, 1, 1);
        beginSpin = MakeDrumDlgSpin(pDialog, "beginSpin", beginEdit);
        pEdit->addWidget(beginSpin, 1, 2);
        pEdit->addWidget(new QLabel(DrumDlgTr("End:"), pDialog), 2, 0);
        endEdit = new QLineEdit(pDialog);
        endEdit->setObjectName(QStringLiteral("endEdit"));
        pEdit->addWidget(endEdit, 2, 1);
        endSpin = MakeDrumDlgSpin(pDialog, "endSpin", endEdit);
        pEdit->addWidget(endSpin, 2, 2);
        pTrack->addLayout(pEdit);
        partLabel = new QLabel(DrumDlgTr("Add automatic drum track to part"), pDialog);
        partLabel->setObjectName(QStringLiteral("partLabel"));
        pTrack->addWidget(partLabel);
        partCombo = new QComboBox(pDialog);
        partCombo->setObjectName(QStringLiteral("partCombo"));
        pTrack->addWidget(partCombo);
        buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, pDialog);
        buttonBox->setObjectName(QStringLiteral("buttonBox"));
        pTrack->addWidget(buttonBox);
        pRow->addLayout(pTrack, 2);
    }
};

// Null while there is no window, so callers test the result.
AutoDrumForm* AutoDrumFormOf(const CDialog& dialog)
{
    QMQtDialog* pWindow = dialog.GetDialogWidget();
    return pWindow ? pWindow->GetFormUi<AutoDrumForm>() : nullptr;
}

// The name is set before Load because it is all the pattern has to find its file by. The pattern
// itself is dropped afterwards; the table needs just these few values.
TDrumPatternRecord DrumRecordFromFile(const CString& strFileName, bool bBuiltIn)
{
    CDrumData pattern;
    pattern.SetNameFromFileName(strFileName);
    pattern.Load(false);
    TDrumPatternRecord record;
    record.name = pattern.GetName();
    record.beats = pattern.GetBeats();
    record.measures = pattern.GetMeasures();
    record.style = pattern.GetStyle();
    record.builtIn = bBuiltIn;
    return record;
}

// Data role on the name cell that marks a built-in pattern; OnPatternSelected reads it to enable
// the buttons.
constexpr int kDrumBuiltInRole = Qt::UserRole + 1;
// Counted in QString characters before the conversion to UTF-8, so the result can be longer in
// bytes.
constexpr int kDrumMaxNameLength = 259;
constexpr int kDrumTopMeasure = 999;
// Where the pattern name of an entry line starts, in pixels from the line's left edge.
constexpr int kEntryNameTabStop = 70;
// Id given to the undo group when the changed track is applied to the score.
constexpr UINT kDrumDlgChangeTrackId = 44156;

} // namespace

CSelectAutoDrumPtrn::CSelectAutoDrumPtrn(CScore* pScore, CWnd* pParentWnd)
    : CDialog(IDD, pParentWnd)
    , m_pScore(pScore)
{
    if (m_pScore) {
        m_track = m_pScore->GetDrumTrack();
        m_pPart = m_pScore->GetDrumPart();
        // A score that has no drum part yet proposes its first part; without a score or parts
        // m_pPart stays as declared or null.
        if (!m_pPart && m_pScore->GetPartCount() > 0)
            m_pPart = m_pScore->GetPart(0);
    }
    RegisterUiFactory(this, [this] {
        QMQtDialog* pWindow = MakeFormDialog<AutoDrumForm>(this);
        AutoDrumForm* f = pWindow->GetFormUi<AutoDrumForm>();
        if (!f)
            return pWindow;
        // The ids let DDX_Text and SubclassDlgItem find the Qt widgets; an edit without its id
        // would drop out of the data exchange.
        SetControlId(f->patternTable, IDC_PATTERN_TABLE);
        SetControlId(f->entryList, IDC_ENTRY_LIST);
        SetControlId(f->fromEdit, IDC_FROM_MEASURE);
        SetControlId(f->fromSpin, IDC_FROM_SPIN);
        SetControlId(f->insertButton, IDC_INSERT);
        SetControlId(f->insertSilentButton, IDC_INSERT_SILENT);
        SetControlId(f->deleteEntryButton, IDC_DELETE_ENTRY);
        SetControlId(f->deleteAllButton, IDC_DELETE_ALL);
        SetControlId(f->swapPrevButton, IDC_SWAP_PREV);
        SetControlId(f->swapNextButton, IDC_SWAP_NEXT);
        SetControlId(f->beginEdit, IDC_BEGIN);
        SetControlId(f->beginSpin, IDC_BEGIN_SPIN);
        SetControlId(f->endEdit, IDC_END);
        SetControlId(f->endSpin, IDC_END_SPIN);
        SetControlId(f->modifyButton, IDC_MODIFY);
        SetControlId(f->newPatternButton, IDC_NEW_PATTERN);
        SetControlId(f->partCombo, IDC_PART);
        SetControlId(f->partLabel, IDC_PART_LABEL);
        // Connects a button to a member function. The context name goes to GuardedSlot, and the
        // checked state that clicked sends is ignored.
        const auto click
            = [this](QPushButton* pButton, const char* lpszContext, void (CSelectAutoDrumPtrn::*handler)()) {
                  QObject::connect(pButton, &QPushButton::clicked, this,
                      GuardedSlot(lpszContext, [this, handler](bool) { (this->*handler)(); }));
              };
        click(f->insertButton, "OnInsert", &CSelectAutoDrumPtrn::OnInsert);
        click(f->insertSilentButton, "OnInsertSilent", &CSelectAutoDrumPtrn::OnInsertSilent);
        click(f->deleteEntryButton, "OnDeleteEntry", &CSelectAutoDrumPtrn::OnDeleteEntry);
        click(f->deleteAllButton, "OnDeleteAll", &CSelectAutoDrumPtrn::OnDeleteAll);
        click(f->swapPrevButton, "OnSwapPrev", &CSelectAutoDrumPtrn::OnSwapPrev);
        click(f->swapNextButton, "OnSwapNext", &CSelectAutoDrumPtrn::OnSwapNext);
        click(f->modifyButton, "OnModify", &CSelectAutoDrumPtrn::OnModify);
        click(f->deletePatternButton, "OnDeletePattern", &CSelectAutoDrumPtrn::OnDeletePattern);
        click(f->cloneButton, "OnClone", &CSelectAutoDrumPtrn::OnClone);
        click(f->newPatternButton, "OnNewPattern", &CSelectAutoDrumPtrn::OnNewPattern);
        QObject::connect(f->entryList, &QListWidget::currentRowChanged, this,
            GuardedSlot("OnEntrySelected", [this](int) { OnEntrySelected(); }));
        QObject::connect(f->beginEdit, &QLineEdit::textChanged, this,
            GuardedSlot("OnBeginChanged", [this](const QString&) { OnBeginChanged(); }));
        QObject::connect(f->endEdit, &QLineEdit::textChanged, this,
            GuardedSlot("OnEndChanged", [this](const QString&) { OnEndChanged(); }));
        QObject::connect(f->partCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            GuardedSlot("OnPartChanged", [this](int) { OnPartChanged(); }));
        QObject::connect(f->patternTable, &QTableWidget::itemSelectionChanged, this,
            GuardedSlot("OnPatternSelected", [this] { OnPatternSelected(); }));
        return pWindow;
    });
}

CSelectAutoDrumPtrn::~CSelectAutoDrumPtrn()
{
    // Done here while m_track and the other members still exist, as the window's lambdas use them.
    DestroyOnDelete();
}

QTableWidget* CSelectAutoDrumPtrn::Table() const
{
    AutoDrumForm* f = AutoDrumFormOf(*this);
    return f ? f->patternTable : nullptr;
}

QListWidget* CSelectAutoDrumPtrn::EntryList() const
{
    AutoDrumForm* f = AutoDrumFormOf(*this);
    return f ? f->entryList : nullptr;
}

// Reads the folders in location order, location 0 holding the built-in patterns. A name found in
// two folders gives two records; FillTable decides which of them is shown.
std::vector<TDrumPatternRecord> CSelectAutoDrumPtrn::ListPatterns()
{
    std::vector<TDrumPatternRecord> records;
    for (int nLocation = 0; nLocation < CDrumData::LOCATION_COUNT; ++nLocation) {
        const CString strFolder = CDrumData::GetDrumPatternFolder(nLocation);
        // A QDir made from an empty path stands for the current directory, whose files must not be
        // listed.
        if (strFolder.IsEmpty())
            continue;
        const QDir folder(DrumDlgText(strFolder));
        // Sorting by name makes the record order independent of the file system.
        const QStringList files = folder.entryList({ QStringLiteral("*.qmd") }, QDir::Files, QDir::Name);
        for (const QString& file : files)
            records.push_back(DrumRecordFromFile(CString(file.toUtf8().constData()), nLocation == 0));
    }
    return records;
}

// UpdateData(TRUE) reads the edits into the members through here. It fails on text that is not a
// number, and the handlers then return without changing the track.
void CSelectAutoDrumPtrn::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, int(IDC_FROM_MEASURE), m_nFromMeasure);
    DDX_Text(pDX, int(IDC_BEGIN), m_nBegin);
    DDX_Text(pDX, int(IDC_END), m_nEnd);
}

BOOL CSelectAutoDrumPtrn::OnInitDialog()
{
    CDialog::OnInitDialog();
    AutoDrumForm* f = AutoDrumFormOf(*this);
    if (!f)
        return TRUE;
    // Must come before the first Refresh, which does nothing while the list box is not attached.
    m_entryList.SubclassDlgItem(IDC_ENTRY_LIST, this);
    m_entryList.InstallItemDelegate();
    // Every entry line is "range<TAB>pattern name": the names line up at the stop.
    const int nNameStop = kEntryNameTabStop;
    m_entryList.SetTabStops(1, &nNameStop);
    m_patterns = ListPatterns();
    FillTable();
    {
        // The signals are blocked, so the spin button cannot write its edit; spin, edit and member
        // are therefore set to 1 separately.
        CSignalBlocker blockSpin(f->fromSpin);
        CSignalBlocker blockEdit(f->fromEdit);
        f->fromSpin->setRange(1, kDrumTopMeasure);
        f->fromSpin->setValue(1);
        f->fromEdit->setText(QStringLiteral("1"));
        m_nFromMeasure = 1;
    }
    // No pattern is selected yet; OnPatternSelected enables these for the user's own patterns.
    f->modifyButton->setEnabled(false);
    f->deletePatternButton->setEnabled(false);
    // Brings the track taken from the score into the same normalised form the range handlers
    // leave, before it is listed.
    m_track.Normalize(true);
    Refresh(0);
    {
        // Adding the first item to an empty combo box makes it current. Unblocked, that would run
        // OnPartChanged and replace m_pPart with part 0 before the loop reached the real drum
        // part.
        CSignalBlocker blocker(f->partCombo);
        f->partCombo->clear();
        const int nParts = m_pScore ? m_pScore->GetPartCount() : 0;
        for (int i = 0; i < nParts; ++i) {
            const CPart* pPart = m_pScore->GetPart(i);
            CString text;
            // Parts are numbered from 1: the second part reads "2: Piano", or just "2" when it has
            // no name.
            if (pPart && !pPart->GetName().IsEmpty())
                text.Format("%u: %s", unsigned(i + 1), pPart->GetName().GetString());
            else
                text.Format("%u", unsigned(i + 1));
            f->partCombo->addItem(DrumDlgText(text));
            if (pPart == m_pPart)
                f->partCombo->setCurrentIndex(i);
        }
        // With fewer than two parts there is nothing to choose, and the part picked in the
        // constructor stands.
        const bool bChoice = f->partCombo->count() >= 2;
        f->partCombo->setVisible(bChoice);
        f->partLabel->setVisible(bChoice);
    }
    // Set last: until now the begin and end handlers return at once, so filling the dialog cannot
    // change the track.
    m_bInitialised = true;
    return TRUE;
}

// Adds the patterns whose names the table lacks and leaves existing rows alone, so it can be
// called again after a clone.
void CSelectAutoDrumPtrn::FillTable()
{
    QTableWidget* pTable = Table();
    if (!pTable)
        return;
    // Pointers into m_patterns, valid because the vector is not changed while this runs.
    std::vector<const TDrumPatternRecord*> order;
    order.reserve(m_patterns.size());
    for (const TDrumPatternRecord& record : m_patterns)
        order.push_back(&record);
    // More beats first, then names in descending byte order. This also decides between two records
    // of one name, as the later one is skipped: the one with more beats wins, and on a tie the
    // stable sort keeps the earlier, built-in one ahead.
    std::stable_sort(
        order.begin(), order.end(), [](const TDrumPatternRecord* a, const TDrumPatternRecord* b) {
            if (a->beats != b->beats)
                return a->beats > b->beats;
            return std::strcmp(a->name.GetString(), b->name.GetString()) > 0;
        });
    QSet<QString> present;
    for (int r = 0; r < pTable->rowCount(); ++r) {
        if (const QTableWidgetItem* pItem = pTable->item(r, 0))
            present.insert(pItem->text());
    }
    // With sorting on, a new row could jump to its sorted place as soon as one cell is set, and
    // the following setItem calls would hit another row.
    const bool bSorting = pTable->isSortingEnabled();
    pTable->setSortingEnabled(false);
    for (const TDrumPatternRecord* pRecord : order) {
        const QString name = DrumDlgText(pRecord->name);
        if (present.contains(name))
            continue;
        present.insert(name);
        const int nRow = pTable->rowCount();
        pTable->insertRow(nRow);
        auto* pName = new QTableWidgetItem(name);
        pName->setData(kDrumBuiltInRole, pRecord->builtIn);
        pTable->setItem(nRow, 0, pName);
        pTable->setItem(nRow, 1, new QTableWidgetItem(DrumDlgText(GetDrumStyleName(pRecord->style))));
        CString beats, measures;
        beats.Format("%i", pRecord->beats);
        measures.Format("%i", pRecord->measures);
        pTable->setItem(nRow, 2, new QTableWidgetItem(DrumDlgText(beats)));
        pTable->setItem(nRow, 3, new QTableWidgetItem(DrumDlgText(measures)));
    }
    pTable->setSortingEnabled(bSorting);
}

// Rebuilds the list from the track while keeping the selected row. The offset lets the selection
// follow a swapped entry: row 2 with offset -1 ends at row 1.
void CSelectAutoDrumPtrn::Refresh(int nOffset)
{
    QListWidget* pList = EntryList();
    if (!pList || !m_entryList.GetSafeHwnd())
        return;
    // Read before ResetContent, which loses the current row.
    const int nRemembered = pList->currentRow();
    {
        // Without the blocker, clearing and refilling would run OnEntrySelected for passing rows
        // and change the track's selection.
        CSignalBlocker blocker(pList);
        // Through the list box, so that every line gets the record its drawing needs.
        m_entryList.ResetContent();
        for (const CDrumData& entry : m_track.GetEntries())
            m_entryList.AddString(entry.GetRangeText().GetString());
        int nRow = std::max(nRemembered, 0);
        // If the last of five entries, row 4, was deleted, four remain and the selection falls
        // back to row 3.
        nRow = std::min(nRow, pList->count() - 1) + nOffset;
        nRow = std::clamp(nRow, 0, pList->count() - 1);
        pList->setCurrentRow(nRow);
    }
    // The list's signal was blocked, so the track has to be told the row directly, and before
    // ShowCurrent reads its current entry.
    m_track.Select(pList->currentRow());
    ShowCurrent();
}

// Shows the range of the track's current entry, so the track's selection must be up to date before
// the call.
void CSelectAutoDrumPtrn::ShowCurrent()
{
    AutoDrumForm* f = AutoDrumFormOf(*this);
    if (!f)
        return;
    // Writing a number into an unblocked edit would run its change handler, which alters the track
    // and comes back here through Refresh.
    CSignalBlocker blockBeginEdit(f->beginEdit);
    CSignalBlocker blockEndEdit(f->endEdit);
    CSignalBlocker blockBeginSpin(f->beginSpin);
    CSignalBlocker blockEndSpin(f->endSpin);
    // A hidden edit keeps the last valid number, so that a rejected text cannot block the other
    // handlers' data exchange from out of sight.
    f->beginEdit->setText(QString::number(m_nBegin));
    f->endEdit->setText(QString::number(m_nEnd));
    const CDrumData* pCurrent = m_track.GetCurrent();
    // Without an entry, or on a silent one, the range fields are disabled and hidden.
    if (!pCurrent || pCurrent->IsSilent()) {
        f->beginSpin->setEnabled(false);
        f->endSpin->setEnabled(false);
        f->beginEdit->setVisible(false);
        f->endEdit->setVisible(false);
        return;
    }
    f->beginSpin->setEnabled(true);
    f->beginEdit->setVisible(true);
    // The limits are 0-based: limits of 4 and 11 give a spin range of 5 to 12.
    const int nLow = m_track.GetBeginLimit() + 1;
    const int nHigh = m_track.GetEndLimit() + 1;
    f->beginSpin->setRange(nLow, nHigh);
    // An entry with an open end has no last measure to show, so m_nEnd keeps its former number
    // behind the hidden edit.
    if (pCurrent->IsOpenEnd()) {
        f->endSpin->setEnabled(false);
        f->endEdit->setVisible(false);
    } else {
        f->endSpin->setEnabled(true);
        f->endEdit->setVisible(true);
        // Starts at the entry's first measure, so the arrows cannot put the end before the
        // beginning. The range is set before the value because setValue clamps to the range in
        // force.
        f->endSpin->setRange(int(pCurrent->GetFirstMeasure()) + 1, nHigh);
        m_nEnd = pCurrent->GetLastMeasure() + 1;
        f->endSpin->setValue(m_nEnd);
        f->endEdit->setText(QString::number(m_nEnd));
    }
    m_nBegin = int(pCurrent->GetFirstMeasure()) + 1;
    f->beginSpin->setValue(m_nBegin);
    f->beginEdit->setText(QString::number(m_nBegin));
    f->swapPrevButton->setEnabled(!m_track.IsFirst());
    f->swapNextButton->setEnabled(!m_track.IsLast());
}

// With no selection bSelected is false and strName is left untouched, so callers must test the
// flag first.
void CSelectAutoDrumPtrn::SelectedPatternName(CString& strName, bool& bSelected) const
{
    bSelected = false;
    QTableWidget* pTable = Table();
    if (!pTable)
        return;
    const QList<QTableWidgetItem*> items = pTable->selectedItems();
    if (items.isEmpty())
        return;
    const QTableWidgetItem* pName = pTable->item(items.front()->row(), 0);
    if (!pName)
        return;
    strName = CString(pName->text().left(kDrumMaxNameLength).toUtf8().constData());
    bSelected = true;
}

void CSelectAutoDrumPtrn::OnInsert()
{
    if (!UpdateData(TRUE))
        return;
    // A typed 0 is taken as measure 1, since the track is given the number less one: 5 inserts at
    // index 4, and 0 would fall below the first measure.
    if (m_nFromMeasure == 0)
        m_nFromMeasure = 1;
    CString strName;
    bool bSelected = false;
    SelectedPatternName(strName, bSelected);
    // With no pattern selected the track stays as it is and the list is merely redrawn.
    if (bSelected)
        m_track.Insert(strName, m_nFromMeasure - 1);
    Refresh(0);
}

void CSelectAutoDrumPtrn::OnInsertSilent()
{
    if (!UpdateData(TRUE))
        return;
    if (m_nFromMeasure == 0)
        m_nFromMeasure = 1;
    // An entry with an empty name is how silence is inserted; the measure is converted as in
    // OnInsert.
    m_track.Insert(CString(), m_nFromMeasure - 1);
    Refresh(0);
}

void CSelectAutoDrumPtrn::OnDeleteEntry()
{
    m_track.DeleteCurrent();
    // The remembered row now holds the following entry, or is pulled back to the new last one.
    Refresh(0);
}

void CSelectAutoDrumPtrn::OnDeleteAll()
{
    m_track.RemoveAll();
    Refresh(0);
}

void CSelectAutoDrumPtrn::OnSwapPrev()
{
    // The entry has moved up one row, so the offset keeps it selected. When nothing was swapped
    // the list is left alone.
    if (m_track.SwapWithPrev())
        Refresh(-1);
}

void CSelectAutoDrumPtrn::OnSwapNext()
{
    // The mirror case: the entry is now one row further down.
    if (m_track.SwapWithNext())
        Refresh(+1);
}

void CSelectAutoDrumPtrn::OnEntrySelected()
{
    // Select comes first because ShowCurrent reads the entry from the track, not from the list.
    if (QListWidget* pList = EntryList())
        m_track.Select(pList->currentRow());
    ShowCurrent();
}

// Runs on each change of the text, whether typed or written by the spin button. Take an entry on
// measures 3 to 6, stored as 2 to 5, with the next one starting at 6: typing 7 makes nFirst 6,
// raises the last measure from 5 to 6 and moves the next entry's start to 7.
void CSelectAutoDrumPtrn::OnBeginChanged()
{
    if (!m_bInitialised || !UpdateData(TRUE))
        return;
    CDrumData* pCurrent = m_track.GetCurrent();
    if (!pCurrent)
        return;
    const DWORD nFirst = DWORD(m_nBegin - 1);
    pCurrent->SetFirstMeasure(nFirst);
    // The comparison is unsigned, so a negative last measure counts as a very large number and is
    // left alone.
    if (DWORD(pCurrent->GetLastMeasure()) < nFirst)
        pCurrent->SetLastMeasure(int(nFirst));
    const int nIndex = m_track.GetCurrentIndex();
    // Two entries must not start on the same measure; m_nBegin, being 1-based, is exactly the
    // 0-based measure after nFirst.
    if (!m_track.IsLast() && m_track.GetEntry(nIndex + 1).GetFirstMeasure() == nFirst)
        const_cast<CDrumData&>(m_track.GetEntry(nIndex + 1)).SetFirstMeasure(DWORD(m_nBegin));
    m_track.Normalize(true);
    Refresh(0);
    // Normalising may have changed the entries' positions, so the edited one is found again by its
    // first measure and not by its old row. The list's signal is blocked, hence the explicit
    // Select and ShowCurrent.
    for (int i = 0; i < m_track.GetCount(); ++i) {
        if (m_track.GetEntry(i).GetFirstMeasure() == nFirst) {
            if (QListWidget* pList = EntryList()) {
                CSignalBlocker blocker(pList);
                pList->setCurrentRow(i);
            }
            m_track.Select(i);
            ShowCurrent();
            break;
        }
    }
}

void CSelectAutoDrumPtrn::OnEndChanged()
{
    if (!m_bInitialised || !UpdateData(TRUE))
        return;
    CDrumData* pCurrent = m_track.GetCurrent();
    if (!pCurrent)
        return;
    // Kept before it is overwritten, to tell below whether the entry grew.
    const int nOldLast = pCurrent->GetLastMeasure();
    pCurrent->SetLastMeasure(m_nEnd - 1);
    const int nIndex = m_track.GetCurrentIndex();
    // A longer entry pushes the next one's start back: with the old last measure stored as 5,
    // typing 8 stores 7 and lets the next entry start at 8. A shorter one leaves its neighbour's
    // start to Normalize.
    if (nOldLast < m_nEnd - 1 && !m_track.IsLast())
        const_cast<CDrumData&>(m_track.GetEntry(nIndex + 1)).SetFirstMeasure(DWORD(m_nEnd));
    m_track.Normalize(true);
    Refresh(0);
}

void CSelectAutoDrumPtrn::OnPartChanged()
{
    AutoDrumForm* f = AutoDrumFormOf(*this);
    if (!f || !m_pScore)
        return;
    // The combo box was filled in part order, so its index is the part index; an index outside the
    // score keeps the part chosen before.
    const int nIndex = f->partCombo->currentIndex();
    if (nIndex >= 0 && nIndex < m_pScore->GetPartCount())
        m_pPart = m_pScore->GetPart(nIndex);
    if (!m_pPart && m_pScore->GetPartCount() > 0)
        m_pPart = m_pScore->GetPart(0);
}

void CSelectAutoDrumPtrn::OnPatternSelected()
{
    AutoDrumForm* f = AutoDrumFormOf(*this);
    QTableWidget* pTable = Table();
    if (!f || !pTable)
        return;
    const QList<QTableWidgetItem*> items = pTable->selectedItems();
    const QTableWidgetItem* pName = items.isEmpty() ? nullptr : pTable->item(items.front()->row(), 0);
    // Built-in patterns, and an empty selection, leave both buttons disabled.
    const bool bUser = pName && !pName->data(kDrumBuiltInRole).toBool();
    f->modifyButton->setEnabled(bUser);
    f->deletePatternButton->setEnabled(bUser);
}

// Loads the pattern for the caller and closes with a result of its own. As that is not IDOK, the
// edited track is not applied, though the dialog object still holds it.
void CSelectAutoDrumPtrn::OnModify()
{
    CString strName;
    bool bSelected = false;
    SelectedPatternName(strName, bSelected);
    if (!bSelected)
        return;
    // Starts from an empty pattern so that nothing of one edited earlier remains.
    m_patternToEdit = CDrumData();
    m_patternToEdit.SetName(strName);
    m_patternToEdit.Load(true);
    EndDialog(kModifyPattern);
}

void CSelectAutoDrumPtrn::OnNewPattern()
{
    EndDialog(kNewPattern);
}

// Removes the file, the record and the table row. Entries of m_track that use the pattern are not
// touched.
void CSelectAutoDrumPtrn::OnDeletePattern()
{
    CString strName;
    bool bSelected = false;
    SelectedPatternName(strName, bSelected);
    if (!bSelected)
        return;
    const auto it = std::find_if(m_patterns.begin(), m_patterns.end(),
        [&](const TDrumPatternRecord& record) { return record.name == strName; });
    if (it == m_patterns.end())
        return;
    // The name becomes part of a file path, so a file is deleted only for a name that passes the
    // check applied to new names.
    if (IsSafeDrumPatternName(strName)) {
        CDrumData pattern;
        pattern.SetName(strName);
        // Location 1 is the user's folder; the built-in folder, location 0, is not touched.
        QFile::remove(DrumDlgText(pattern.GetFilePath(false, 1)));
    }
    // The record has to go along with the row, or the next FillTable would bring the row back.
    m_patterns.erase(it);
    QTableWidget* pTable = Table();
    const QList<QTableWidgetItem*> items = pTable->selectedItems();
    if (!items.isEmpty())
        pTable->removeRow(items.front()->row());
}

// Copies a pattern file into the user's folder under a new name and lists the copy. Cancelling the
// question or giving a refused name ends it before anything is written.
void CSelectAutoDrumPtrn::OnClone()
{
    CString strSource;
    bool bSelected = false;
    SelectedPatternName(strSource, bSelected);
    if (!bSelected)
        return;
    bool bConfirmed = false;
    const QString text = QInputDialog::getText(GetDialogWidget(), DrumDlgTr("New pattern name"),
        DrumDlgTr("New pattern name:"), QLineEdit::Normal, QString(), &bConfirmed);
    if (!bConfirmed)
        return;
    const CString strName(text.toUtf8().constData());
    if (!IsSafeDrumPatternName(strName)) {
        AfxMessageBox(DrumDlgTr("\"%1\" cannot be a pattern name: a name must not be empty, begin with \".\" "
                                "or hold \"/\", \"\\\", \"..\" or control characters.")
                          .arg(text)
                          .toUtf8()
                          .constData(),
            MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    CDrumData source;
    source.SetName(strSource);
    CDrumData target;
    target.SetName(strName);
    const QString sourcePath = DrumDlgText(source.GetFilePath(false, 0));
    if (IsSafeDrumPatternName(strSource) && QFile::exists(sourcePath)) {
        // QFile::copy does not create folders, and the user's folder may not exist yet.
        QDir().mkpath(DrumDlgText(CDrumData::GetDrumPatternFolder(1)));
        // QFile::copy does not overwrite, so a pattern already saved under this name keeps its
        // content.
        QFile::copy(sourcePath, DrumDlgText(target.GetFilePath(false, 1)));
    }
    // Marked as not built in, so the new row can be modified and deleted.
    m_patterns.push_back(DrumRecordFromFile(strName + ".qmd", false));
    FillTable();
}

// Changes the score on IDOK alone. Other results, such as kModifyPattern and kNewPattern, go back
// to the caller, which can act on them with the dialog object it still owns.
INT_PTR RunAutoDrumTrackDialog(CScore& score, CEditTransaction& transaction, CSelectAutoDrumPtrn& dialog)
{
    const INT_PTR nResult = dialog.DoModal();
    if (nResult == IDOK) {
        // Lives to the end of the block and so encloses the operation as one undo step.
        CEditGroup group(&transaction, kDrumDlgChangeTrackId);
        transaction.Execute(std::make_unique<COpScoreDrumTrack>(&score, dialog.GetTrack(), dialog.GetPart()));
    }
    return nResult;
}

} // namespace qm
