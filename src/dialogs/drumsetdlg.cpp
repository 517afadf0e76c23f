/*
 * Edits which drum key sounds at which staff position, with a separate row of links for each
 * number of staff lines. CDrumGridFrame forwards mouse and focus events to CDrumStatic, which
 * keeps the shown row in m_row, paints it and tells CDrumSetDlg about edits. The dialog mirrors
 * edits into m_workingSet, which serves to find and save templates, and copies the row into
 * m_staffSet on a tab change and on OK. PreparePercussionMapDialog fills m_staffSet and m_nLines,
 * which must happen before the dialog opens.
 */
#include "dialogs/drumsetdlg.h"

#include "framework/controls/tabctrl.h"
#include "framework/windows/eventguard.h"
#include "framework/windows/signalblocker.h"
#include "midi/model/midiinstrument.h"
#include "midi/playback/sequencer/midiplayback.h"
#include "resources/instrumentnaming.h"
#include "score/model/measure.h"
#include "score/model/part.h"
#include "score/model/staff.h"
#include "score/model/systemmanager.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace qm {

namespace {

constexpr int kDrumNameSchemeOfGrid = 8;
constexpr int kDrumCellHeight = 15;
// Pixel coordinates inside the fixed-size grid frame. Positions are stacked upwards from the
// bottom value, one cell height apart.
constexpr int kDrumStaffLeft = 162, kDrumStaffRight = 297, kDrumStaffBottom = 388;
constexpr int kDrumPreviewTicks = 480;

QString DrumSetTr(const char* lpszText)
{
    return QCoreApplication::translate("CDrumSetDlg", lpszText);
}

QColor DrumSetColour(DWORD rgb)
{
    // Red sits in the lowest byte, as in a COLORREF: 0xFF0000 becomes (0, 0, 255), so the
    // highlight used in PaintWidget is blue, not red.
    return QColor(int(rgb & 0xFF), int((rgb >> 8) & 0xFF), int((rgb >> 16) & 0xFF));
}

// The instrument every grid auditions on, alive while a grid uses it.
struct TDrumPreviewInstrument
{
    std::unique_ptr<CMidiInstrument> pInstrument;
    // Counted up in the dialog's constructor and down in its destructor; the instrument exists
    // while this is above 0.
    int nUsers = 0;
};

TDrumPreviewInstrument& DrumPreviewInstrument()
{
    // A function-local static, created at the first call and shared by all dialogs from then on.
    static TDrumPreviewInstrument shared;
    return shared;
}

// The frame the grid draws on; it hands the mouse to the grid.
class CDrumGridFrame : public QMQtPaintFrame
{
public:
    CDrumGridFrame(QWidget* pParent)
        : QMQtPaintFrame(pParent)
    {
        // The size is fixed because BuildCells and PaintWidget work in absolute pixels: the
        // right-hand name column, for example, ends at 358 + 100 = 458.
        setFixedSize(460, 400);
        // Focus on a click is what makes a later focusOutEvent possible, through which an
        // unfinished drag is dropped.
        setFocusPolicy(Qt::ClickFocus);
    }
    // Not owned. It stays null until the dialog's window factory sets it, hence the tests in the
    // handlers.
    CDrumStatic* pGrid = nullptr;

protected:
    void mousePressEvent(QMouseEvent* pEvent) override
    {
        if (pGrid && pEvent->button() == Qt::LeftButton)
            RunGuarded("CDrumStatic::OnLButtonDown",
                [&] { pGrid->OnLButtonDown(pEvent->pos(), pEvent->modifiers() & Qt::ShiftModifier); });
    }
    void mouseMoveEvent(QMouseEvent* pEvent) override
    {
        if (pGrid)
            RunGuarded("CDrumStatic::OnMouseMove", [&] {
                // A move event names no single button in button(), so the held ones are read from
                // buttons().
                pGrid->OnMouseMove(pEvent->pos(), pEvent->buttons() & Qt::LeftButton,
                    pEvent->modifiers() & Qt::ShiftModifier);
            });
    }
    void mouseReleaseEvent(QMouseEvent* pEvent) override
    {
        if (!pGrid)
            return;
        if (pEvent->button() == Qt::LeftButton)
            RunGuarded("CDrumStatic::OnLButtonUp", [&] { pGrid->OnLButtonUp(pEvent->pos()); });
        else if (pEvent->button() == Qt::RightButton)
            RunGuarded("CDrumStatic::OnRButtonUp", [&] { pGrid->OnRButtonUp(pEvent->pos()); });
    }
    void focusOutEvent(QFocusEvent* pEvent) override
    {
        QMQtPaintFrame::focusOutEvent(pEvent);
        if (pGrid)
            RunGuarded("CDrumStatic::OnKillFocus", [&] { pGrid->OnKillFocus(); });
    }
};

struct DrumSetForm
{
    QTabBar* tabBar = nullptr;
    CDrumGridFrame* gridFrame = nullptr;
    QLabel* hintLabel = nullptr;
    QLabel* templateName = nullptr;
    QPushButton* loadTemplate = nullptr;
    QPushButton* saveAsTemplate = nullptr;
    QPushButton* defaultButton = nullptr;
    QDialogButtonBox* buttonBox = nullptr;

    void setupUi(QDialog* pDialog)
    {
        pDialog->setObjectName(QStringLiteral("CDrumSetDlg"));
        pDialog->setWindowTitle(DrumSetTr("Percussion map"));
        pDialog->resize(701, 736);
        auto* pLayout = new QVBoxLayout(pDialog);
        tabBar = new QTabBar(pDialog);
        tabBar->setObjectName(QStringLiteral("tabBar"));
        // Tab index i stands for i + 1 staff lines. OnInitDialog and OnTabChanged convert between
        // the two, so the order of the tabs matters.
        for (const char* lpszTab : { "1 Line", "2 Lines", "3 Lines", "4 Lines", "5 Lines" })
            tabBar->addTab(DrumSetTr(lpszTab));
        pLayout->addWidget(tabBar);
        gridFrame = new CDrumGridFrame(pDialog);
        gridFrame->setObjectName(QStringLiteral("gridFrame"));
        pLayout->addWidget(gridFrame, 0, Qt::AlignHCenter);
        hintLabel = new QLabel(DrumSetTr("Drag  drop to reconnect. Right click on the linestaff to delete "
                                         "link. Shift+click to sound."),
            pDialog);
        hintLabel->setObjectName(QStringLiteral("hintLabel"));
        pLayout->addWidget(hintLabel);
        auto* pGroup = new QGroupBox(DrumSetTr("Template"), pDialog);
        auto* pGroupLayout = new QHBoxLayout(pGroup);
        templateName = new QLabel(DrumSetTr("template name"), pGroup);
        templateName->setObjectName(QStringLiteral("templateName"));
        pGroupLayout->addWidget(templateName, 1);
        loadTemplate = new QPushButton(DrumSetTr("Load template"), pGroup);
        loadTemplate->setObjectName(QStringLiteral("loadTemplate"));
        saveAsTemplate = new QPushButton(DrumSetTr("Save as template"), pGroup);
        saveAsTemplate->setObjectName(QStringLiteral("saveAsTemplate"));
        defaultButton = new QPushButton(DrumSetTr("Default"), pGroup);
        defaultButton->setObjectName(QStringLiteral("defaultButton"));
        for (QPushButton* pButton : { loadTemplate, saveAsTemplate, defaultButton }) {
            // Push buttons in a QDialog are auto-default, so Enter could trigger one of these when
            // it has the focus. Turning that off leaves Enter to the dialog's default button.
            pButton->setAutoDefault(false);
            pGroupLayout->addWidget(pButton);
        }
        pLayout->addWidget(pGroup);
        buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, pDialog);
        buttonBox->setObjectName(QStringLiteral("buttonBox"));
        pLayout->addWidget(buttonBox);
    }
};

DrumSetForm* DrumSetFormOf(const CDialog& dialog)
{
    // Null as long as no window is built, or when its form is of another type; callers test for
    // that.
    QMQtDialog* pWindow = dialog.GetDialogWidget();
    return pWindow ? pWindow->GetFormUi<DrumSetForm>() : nullptr;
}

// The two anchors, one of each cell, that lie closest horizontally.
std::pair<QPoint, QPoint> DrumClosestAnchors(const CDrumField& a, const CDrumField& b)
{
    // The fallback if no pair passes the test below.
    std::pair<QPoint, QPoint> best { a.anchors[0], b.anchors[0] };
    int nBest = -1;
    for (const QPoint& p : a.anchors) {
        for (const QPoint& q : b.anchors) {
            // An anchor with a negative coordinate takes no part.
            if (p.x() < 0 || p.y() < 0 || q.x() < 0 || q.y() < 0)
                continue;
            // Only the horizontal distance counts. A position on the staff has anchors at x 168
            // and 291: a name in the right column, at 358, is 190 and 67 away and joins the right
            // end; one in the left column, at 102, is 66 and 189 away and joins the left end.
            const int nDistance = std::abs(p.x() - q.x());
            if (nBest < 0 || nDistance < nBest) {
                nBest = nDistance;
                best = { p, q };
            }
        }
    }
    return best;
}

// The layout line count: a 2-line staff has the positions of a 3-line one.
int DrumLayoutLines(int nLines)
{
    // PaintWidget matches this by leaving out the middle one of the three lines.
    return nLines == 2 ? 3 : nLines;
}

} // namespace

CDrumStatic::CDrumStatic(CDrumSetDlg* pOwner)
    : m_pOwner(pOwner)
{
}

void CDrumStatic::Setup(const CDrumSet& source, int nLines)
{
    // The grid works on its own copy, so edits do not reach the caller's set by themselves; the
    // dialog collects them from m_row.
    m_source = source;
    m_nLines = std::clamp(nLines, 1, CDrumSet::ROW_COUNT);
    m_bDragging = false;
    m_pSource = m_pTarget = nullptr;
    m_nSoundingKey = 0;
    BuildCells();
}

const CDrumField* CDrumStatic::GetNameCell(int nKey) const
{
    WORD nIndex = 0;
    // The range is tested before the cast to WORD, which would otherwise turn a key such as 65536
    // into 0. Null means that the key has no name cell.
    if (nKey < 0 || nKey > 0xFFFF || !m_nameIndex.Lookup(WORD(nKey), nIndex) || nIndex >= m_names.size())
        return nullptr;
    return &m_names[nIndex];
}

void CDrumStatic::BuildCells()
{
    m_bDragging = false;
    // Both pointers refer to elements of m_positions and m_names, which are refilled below, so
    // they must be dropped first.
    m_pSource = m_pTarget = nullptr;
    for (int p = 0; p < CDrumSet::POSITION_COUNT; ++p)
        m_row[std::size_t(p)] = m_source.GetDrumKey(m_nLines, CDrumSet::FIRST_POSITION + p);
    const int L = DrumLayoutLines(m_nLines);
    const int nFirstOnStaff = 13 - L;
    const int nLastOnStaff = nFirstOnStaff + 2 * L - 2;
    m_positions.assign(CDrumSet::POSITION_COUNT, CDrumField());
    for (int p = 0; p < CDrumSet::POSITION_COUNT; ++p) {
        CDrumField& cell = m_positions[std::size_t(p)];
        const int nBottom = kDrumStaffBottom - kDrumCellHeight * p;
        const bool bOnStaff = p >= nFirstOnStaff && p <= nLastOnStaff;
        // Cells on the staff start at x 168 and those above or below it at 208, where the short
        // ledger lines start.
        const int nLeft = kDrumStaffLeft + (bOnStaff ? 6 : 46);
        // A QRect made from two points includes both corners, hence the - 1 on the right and
        // bottom edges; neighbouring cells then touch without overlapping.
        cell.rect
            = QRect(QPoint(nLeft, nBottom - kDrumCellHeight), QPoint(kDrumStaffRight - 6 - 1, nBottom - 1));
        cell.key = m_row[std::size_t(p)];
        cell.index = p;
        cell.kind = KIND_POSITION;
        const int nMiddle = cell.rect.top() + kDrumCellHeight / 2;
        cell.anchors[0] = QPoint(cell.rect.left(), nMiddle);
        // right() is the last pixel inside the rectangle, so + 1 puts the anchor on the edge.
        cell.anchors[1] = QPoint(cell.rect.right() + 1, nMiddle);
    }
    m_names.assign(NAME_COUNT, CDrumField());
    m_nameIndex.RemoveAll();
    for (int k = FIRST_KEY; k <= LAST_KEY; ++k) {
        m_nameIndex.SetAt(WORD(k), WORD(k - FIRST_KEY));
        CDrumField& cell = m_names[std::size_t(k - FIRST_KEY)];
        int nTop = 0;
        int nLeft = 0;
        // Two columns, both rising with the key: keys below 60 stand to the right of the staff,
        // the others to the left. Key 60 has its top at 364 and key 61 at 349.
        if (k < 60) {
            nLeft = 358;
            nTop = kDrumStaffBottom - kDrumCellHeight * (k - FIRST_KEY + 1);
        } else {
            nLeft = 2;
            nTop = 364 - kDrumCellHeight * (k - 60);
        }
        cell.rect = QRect(nLeft, nTop, 100, kDrumCellHeight);
        cell.key = k;
        cell.index = k - FIRST_KEY;
        cell.kind = KIND_NAME;
        const int nMiddle = nTop + kDrumCellHeight / 2;
        // A name gets one anchor, on the side that faces the staff.
        cell.anchors[0] = k < 60 ? QPoint(nLeft, nMiddle) : QPoint(nLeft + 100, nMiddle);
    }
    Repaint();
}

const CDrumField* CDrumStatic::HitTest(QPoint point) const
{
    // Names are tried before positions, and later cells before earlier ones. The returned pointer
    // refers to an element of the cell vectors and is good until the next BuildCells.
    for (auto it = m_names.rbegin(); it != m_names.rend(); ++it) {
        if (it->rect.contains(point))
            return &*it;
    }
    for (auto it = m_positions.rbegin(); it != m_positions.rend(); ++it) {
        if (it->rect.contains(point))
            return &*it;
    }
    return nullptr;
}

void CDrumStatic::Audition(QPoint point)
{
    const CDrumField* pCell = HitTest(point);
    if (!pCell) {
        StopAudition();
        return;
    }
    // A name sounds its own key, a position the key now linked to it. An unlinked position gives 0
    // and leaves the current sound alone; a point off all cells stops it.
    const int nKey = pCell->kind == KIND_NAME ? pCell->key : m_row[std::size_t(pCell->index)];
    // The key already sounding is not started again, so moving the pointer within one cell does
    // not retrigger the note.
    if (nKey == 0 || nKey == m_nSoundingKey)
        return;
    m_nSoundingKey = nKey;
    if (m_pOwner)
        m_pOwner->PlayPreview(nKey);
}

void CDrumStatic::StopAudition()
{
    // The owner is asked to stop only if a key was started, so repeated calls do no harm to a
    // preview from elsewhere.
    if (m_nSoundingKey != 0 && m_pOwner)
        m_pOwner->StopPreview();
    m_nSoundingKey = 0;
}

void CDrumStatic::Repaint()
{
    if (m_pSurface)
        m_pSurface->update();
}

void CDrumStatic::OnLButtonDown(QPoint point, bool bShift)
{
    if (m_pSurface) {
        // With the mouse grabbed, moves and the release still arrive when the pointer leaves the
        // frame. OnLButtonUp and OnKillFocus end the grab.
        m_pSurface->grabMouse();
        m_pSurface->setFocus();
    }
    // Shift adds the sound but does not replace the drag, which starts below in either case.
    if (bShift)
        Audition(point);
    m_bDragging = false;
    m_pSource = m_pTarget = nullptr;
    if (const CDrumField* pHit = HitTest(point)) {
        m_pSource = pHit;
        m_bDragging = true;
    }
    Repaint();
}

void CDrumStatic::OnMouseMove(QPoint point, bool bLeftButton, bool bShift)
{
    if (m_bDragging) {
        const CDrumField* pHit = HitTest(point);
        // A link joins a name and a position, so a cell of the source's own kind is no target, and
        // letting go there changes nothing. m_pSource is set whenever m_bDragging is.
        const CDrumField* pTarget = pHit && pHit->kind != m_pSource->kind ? pHit : nullptr;
        // Repainting only when the target changes spares a full redraw on each pointer move.
        if (pTarget != m_pTarget) {
            m_pTarget = pTarget;
            Repaint();
        }
    }
    if (bLeftButton && bShift)
        Audition(point);
}

void CDrumStatic::OnLButtonUp(QPoint)
{
    if (m_bDragging && m_pTarget) {
        // A drag may start at either end, so the name and the position are sorted out by kind.
        const CDrumField* pName = m_pSource->kind == KIND_NAME ? m_pSource : m_pTarget;
        const CDrumField* pPosition = m_pSource->kind == KIND_NAME ? m_pTarget : m_pSource;
        const BYTE key = BYTE(pName->key);
        // A key has one position at most, so its old slots are emptied first. Moving key 38 from
        // position 12 to 14 clears slot 12 and writes 38 into slot 14; a key that was linked to 14
        // loses its link.
        for (BYTE& slot : m_row) {
            if (slot == key)
                slot = 0;
        }
        m_row[std::size_t(pPosition->index)] = key;
        // The cells repeat the keys of m_row and have to follow it.
        for (CDrumField& cell : m_positions)
            cell.key = m_row[std::size_t(cell.index)];
        if (m_pOwner)
            m_pOwner->OnGridChanged();
    }
    // Reset after the owner call and the edit above, both with and without a target, so no drag
    // outlives the button.
    m_bDragging = false;
    m_pSource = m_pTarget = nullptr;
    StopAudition();
    if (m_pSurface)
        m_pSurface->releaseMouse();
    Repaint();
}

void CDrumStatic::OnRButtonUp(QPoint point)
{
    // During a left-button drag the right button only cancels it. The later left release then
    // finds m_bDragging false and makes no link.
    if (m_bDragging) {
        m_bDragging = false;
        m_pSource = m_pTarget = nullptr;
    } else if (const CDrumField* pHit = HitTest(point); pHit && pHit->kind == KIND_POSITION) {
        m_row[std::size_t(pHit->index)] = 0;
        m_positions[std::size_t(pHit->index)].key = 0;
        if (m_pOwner)
            m_pOwner->OnGridChanged();
    }
    Repaint();
}

void CDrumStatic::OnKillFocus()
{
    if (m_pSurface)
        m_pSurface->releaseMouse();
    m_bDragging = false;
    m_pSource = m_pTarget = nullptr;
    StopAudition();
}

void CDrumStatic::PaintWidget(QWidget* pSurface, QPainter& painter, QPaintEvent*)
{
    if (!pSurface)
        return;
    const QColor background = DrumSetColour(0xFFFFFF);
    const QColor text = DrumSetColour(0x000000);
    const QColor highlight = DrumSetColour(0xFF0000);
    painter.fillRect(pSurface->rect(), background);
    // The vertical middle, (12 + 388) / 2 = 200, is also the middle of position 12, so the drawn
    // staff and the cells from BuildCells agree. Changing one side's geometry means changing the
    // other's.
    const int m = (12 + kDrumStaffBottom) / 2;
    const int L = DrumLayoutLines(m_nLines);
    painter.setPen(Qt::black);
    painter.setBrush(Qt::white);
    painter.drawRect(QRect(QPoint(193, m - 47), QPoint(205, m + 47)));
    painter.setPen(DrumSetColour(0xAAAAAA));
    painter.setBrush(DrumSetColour(0xDDDDDD));
    // Lines are 30 apart, two cell heights. Five lines give a half height of 60 and lines at y
    // 140, 170, 200, 230 and 260.
    const int nStaffHalf = (L - 1) * 15;
    painter.drawRect(QRect(QPoint(168, m - nStaffHalf), QPoint(181, m + nStaffHalf)));
    painter.drawRect(QRect(QPoint(279, 12), QPoint(292, kDrumStaffBottom)));
    painter.drawRect(QRect(QPoint(208, 12), QPoint(221, m - nStaffHalf)));
    painter.drawRect(QRect(QPoint(208, m + nStaffHalf), QPoint(221, kDrumStaffBottom)));
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    for (int i = 0; i < L; ++i) {
        if (m_nLines == 2 && i == 1)
            continue;
        const int y = m - nStaffHalf + 30 * i;
        painter.drawRect(QRect(168, y - 3, 292 - 168, 6));
    }
    const int nLedgers = 7 - (L + 1) / 2;
    for (int i = 1; i <= nLedgers; ++i) {
        painter.drawRect(QRect(208, m - nStaffHalf - 30 * i - 3, 292 - 208, 6));
        painter.drawRect(QRect(208, m + nStaffHalf + 30 * i - 3, 292 - 208, 6));
    }
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(12);
    painter.setFont(font);
    for (const CDrumField& cell : m_names) {
        // Compared by address, which works because the drag pointers refer to these very elements.
        const bool bMarked = &cell == m_pSource || &cell == m_pTarget;
        painter.setPen(bMarked ? highlight : text);
        const CString strName = GetDrumName(cell.key, kDrumNameSchemeOfGrid);
        painter.drawText(cell.rect, Qt::AlignVCenter | (cell.key < 60 ? Qt::AlignRight : Qt::AlignLeft),
            QString::fromUtf8(strName.GetString()));
    }
    painter.setPen(text);
    for (const CDrumField& cell : m_positions) {
        // A slot whose key has no name cell draws no line.
        const CDrumField* pName = GetNameCell(m_row[std::size_t(cell.index)]);
        if (!pName)
            continue;
        const CDrumField& name = *pName;
        // If the drag retraces an existing link, its black line is left out here, as the
        // highlighted one is drawn further down.
        if (m_bDragging && m_pTarget
            && ((&name == m_pSource && &cell == m_pTarget) || (&name == m_pTarget && &cell == m_pSource)))
            continue;
        const auto [a, b] = DrumClosestAnchors(cell, name);
        painter.drawLine(a, b);
    }
    if (m_bDragging) {
        for (const CDrumField* pCell : { m_pSource, m_pTarget }) {
            // Only position cells are filled; a name in the drag is marked by its text colour
            // above.
            if (pCell && pCell->kind == KIND_POSITION)
                painter.fillRect(pCell->rect, highlight);
        }
        if (m_pTarget) {
            painter.setPen(highlight);
            const auto [a, b] = DrumClosestAnchors(*m_pSource, *m_pTarget);
            painter.drawLine(a, b);
        }
    }
}

CDrumSetDlg::CDrumSetDlg(CWnd* pParentWnd)
    : CDialog(IDD, pParentWnd)
{
    TDrumPreviewInstrument& shared = DrumPreviewInstrument();
    // The first dialog creates the shared instrument, and further ones just raise the count.
    if (shared.nUsers++ == 0) {
        shared.pInstrument = std::make_unique<CMidiInstrument>();
        shared.pInstrument->SetDrum(true);
        shared.pInstrument->SetProgram(0);
        shared.pInstrument->SetTranspose(0);
    }
    RegisterUiFactory(this, [this] {
        QMQtDialog* pWindow = MakeFormDialog<DrumSetForm>(this);
        DrumSetForm* f = pWindow->GetFormUi<DrumSetForm>();
        if (!f)
            return pWindow;
        SetControlId(f->tabBar, IDC_TABS);
        SetControlId(f->gridFrame, IDC_GRID);
        SetControlId(f->hintLabel, IDC_HINT);
        SetControlId(f->templateName, IDC_TEMPLATE_NAME);
        SetControlId(f->loadTemplate, IDC_LOAD_TEMPLATE);
        SetControlId(f->saveAsTemplate, IDC_SAVE_TEMPLATE);
        SetControlId(f->defaultButton, IDC_DEFAULT);
        // Frame and grid point at each other: the frame passes events in through pGrid, and the
        // grid repaints and grabs the mouse through m_pSurface. Neither owns the other.
        f->gridFrame->pGrid = &m_grid;
        f->gridFrame->SetDrawTarget(&m_grid);
        m_grid.m_pSurface = f->gridFrame;
        QObject::connect(f->tabBar, &QTabBar::currentChanged, this,
            GuardedSlot("OnTabChanged", [this](int) { OnTabChanged(); }));
        QObject::connect(f->defaultButton, &QPushButton::clicked, this,
            GuardedSlot("OnDefault", [this](bool) { OnDefault(); }));
        QObject::connect(f->loadTemplate, &QPushButton::clicked, this,
            GuardedSlot("OnLoadTemplate", [this](bool) { OnLoadTemplate(); }));
        QObject::connect(f->saveAsTemplate, &QPushButton::clicked, this,
            GuardedSlot("OnSaveTemplate", [this](bool) { OnSaveTemplate(); }));
        return pWindow;
    });
}

CDrumSetDlg::~CDrumSetDlg()
{
    // Releases the mouse and stops the preview while both the surface and the shared instrument
    // still exist.
    m_grid.OnKillFocus();
    // Cleared before the teardown, so that a focus-out event sent during it, which still reaches
    // m_grid through the frame, does not touch the surface.
    m_grid.m_pSurface = nullptr;
    DestroyOnDelete();
    TDrumPreviewInstrument& shared = DrumPreviewInstrument();
    // The last dialog to go frees the instrument.
    if (--shared.nUsers == 0)
        shared.pInstrument.reset();
}

void CDrumSetDlg::PlayPreview(int nKey)
{
    // Without a playback instance the preview is silent. The instrument is passed as a plain
    // pointer and stays owned by the shared holder.
    if (CMidiPlayback* pPlayback = CMidiPlayback::GetInstance())
        pPlayback->PlayNotePreview(nKey, kDrumPreviewTicks, DrumPreviewInstrument().pInstrument.get(), true);
}

void CDrumSetDlg::StopPreview()
{
    if (CMidiPlayback* pPlayback = CMidiPlayback::GetInstance())
        pPlayback->StopNotePreview();
}

void CDrumSetDlg::ShowTemplateName()
{
    if (DrumSetFormOf(*this))
        DrumSetFormOf(*this)->templateName->setText(QString::fromUtf8(m_strTemplateName.GetString()));
}

BOOL CDrumSetDlg::OnInitDialog()
{
    ReadDrumSetTemplates(m_templates);
    m_strTemplateName = FindDrumSetTemplateName(m_templates, m_staffSet);
    CDialog::OnInitDialog();
    // Clamped before use, since both the grid and the tab index depend on it.
    m_nLines = std::clamp(m_nLines, 1, CDrumSet::ROW_COUNT);
    m_grid.Setup(m_staffSet, m_nLines);
    if (DrumSetForm* f = DrumSetFormOf(*this)) {
        // Otherwise selecting the tab could run OnTabChanged, which is meant for switches made
        // after the grid is set up.
        CSignalBlocker blocker(f->tabBar);
        f->tabBar->setCurrentIndex(m_nLines - 1);
    }
    ShowTemplateName();
    return TRUE;
}

void CDrumSetDlg::OnGridChanged(NMHDR*, LRESULT* pResult)
{
    // The grid calls this directly with no arguments, so there may be no result to fill in.
    if (pResult)
        *pResult = 0;
    // Mirrors the shown row, including the emptied slots, so that the template name is looked up
    // for what the user sees now. m_staffSet is not touched here.
    for (int p = 0; p < CDrumSet::POSITION_COUNT; ++p)
        m_workingSet.SetDrumKey(m_nLines, CDrumSet::FIRST_POSITION + p, m_grid.m_row[std::size_t(p)]);
    m_strTemplateName = FindDrumSetTemplateName(m_templates, m_workingSet);
    ShowTemplateName();
}

void CDrumSetDlg::OnTabChanged(NMHDR*, LRESULT* pResult)
{
    if (pResult)
        *pResult = 0;
    DrumSetForm* f = DrumSetFormOf(*this);
    // Without a form the index is -1 and nothing is switched.
    const int nIndex = f ? f->tabBar->currentIndex() : -1;
    if (nIndex < 0 || nIndex >= CDrumSet::ROW_COUNT)
        return;
    // The row is stored under the old line count, so this has to run before m_nLines changes.
    // Going from the fifth tab to the second stores it for 5 lines, then sets m_nLines to 1 + 1 =
    // 2.
    for (int p = 0; p < CDrumSet::POSITION_COUNT; ++p) {
        m_staffSet.SetDrumKey(m_nLines, CDrumSet::FIRST_POSITION + p, m_grid.m_row[std::size_t(p)]);
        // The grid's source follows, so that coming back shows the edited row.
        m_grid.m_source.SetDrumKey(m_nLines, CDrumSet::FIRST_POSITION + p, m_grid.m_row[std::size_t(p)]);
    }
    m_nLines = nIndex + 1;
    m_grid.m_nLines = m_nLines;
    // BuildCells and not Setup, as the grid's source already holds the edits and must not be
    // replaced; it supplies the row for the new line count.
    m_grid.BuildCells();
    for (int p = 0; p < CDrumSet::POSITION_COUNT; ++p)
        m_workingSet.SetDrumKey(m_nLines, CDrumSet::FIRST_POSITION + p, m_grid.m_row[std::size_t(p)]);
}

void CDrumSetDlg::OnDefault()
{
    m_workingSet.SetDefaults();
    // Setup copies the whole set, so the grid's source changes for all line counts, not just for
    // the one shown.
    m_grid.Setup(m_workingSet, m_nLines);
    m_strTemplateName = FindDrumSetTemplateName(m_templates, m_workingSet);
    ShowTemplateName();
}

void CDrumSetDlg::OnLoadTemplate()
{
    CDrumSetLoadTemplateDlg dialog;
    if (dialog.DoModal() != IDOK || dialog.m_strTemplate.IsEmpty())
        return;
    // Looked up in the map that the load dialog read when it opened, which is the one its names
    // came from. An empty or unknown name leaves the grid as it is.
    const auto it = dialog.m_templates.find(std::string(dialog.m_strTemplate.GetString()));
    if (it == dialog.m_templates.end())
        return;
    m_workingSet = it->second.set;
    m_grid.Setup(m_workingSet, m_nLines);
    m_strTemplateName = dialog.m_strTemplate;
    ShowTemplateName();
}

void CDrumSetDlg::OnSaveTemplate()
{
    CDrumSetSaveTemplateDlg dialog;
    if (dialog.DoModal() != IDOK || dialog.m_strTemplateName.IsEmpty())
        return;
    CDrumSet copy = m_workingSet;
    // The shown row is taken from the grid itself, so the saved copy agrees with the screen for
    // the current line count.
    for (int p = 0; p < CDrumSet::POSITION_COUNT; ++p)
        copy.SetDrumKey(m_nLines, CDrumSet::FIRST_POSITION + p, m_grid.m_row[std::size_t(p)]);
    CDrumSetTemplateMap templates;
    // Read again just before writing, because the whole map is written back: the stored templates
    // are kept and an entry of the same name is replaced.
    ReadDrumSetTemplates(templates);
    std::string stored(dialog.m_strTemplateName.GetString());
    // Spaces become underscores in the stored name only: "Rock Kit" is kept as "Rock_Kit" under
    // the map key "Rock Kit".
    std::replace(stored.begin(), stored.end(), ' ', '_');
    templates[std::string(dialog.m_strTemplateName.GetString())]
        = TDrumSetTemplate { CString(stored.c_str()), copy };
    WriteDrumSetTemplates(templates);
    // Refreshes the member map, so that the name lookup below can find the new entry.
    ReadDrumSetTemplates(m_templates);
    m_strTemplateName = FindDrumSetTemplateName(m_templates, copy);
    ShowTemplateName();
}

void CDrumSetDlg::OnOK()
{
    // Only the shown row is still pending, since OnTabChanged stored the others when their tabs
    // were left. It is copied before the base ends the dialog, so the caller finds m_staffSet
    // complete for it.
    for (int p = 0; p < CDrumSet::POSITION_COUNT; ++p)
        m_staffSet.SetDrumKey(m_nLines, CDrumSet::FIRST_POSITION + p, m_grid.m_row[std::size_t(p)]);
    CDialog::OnOK();
}

CStaff* PreparePercussionMapDialog(const CPart& part, CDrumSetDlg& dialog)
{
    const CSystemManager* pManager = part.GetSystemManager();
    if (!pManager)
        return nullptr;
    // The first percussion staff is the one edited. The returned pointer tells the caller which
    // staff that is, and null means there is none; the dialog is then left as it was.
    for (CStaff* pStaff : pManager->GetStaves()) {
        if (!pStaff || !pStaff->IsPercussion())
            continue;
        dialog.m_staffSet = pStaff->GetDrumSet();
        // Without a first measure the dialog keeps the line count it had.
        if (const CMeasure* pMeasure = pStaff->GetMeasure(0)) {
            // A staff drawn on three lines whose third value is set is a two-line staff.
            const int nLines = pMeasure->GetParam(CMeasure::PARAM_LINE_COUNT);
            dialog.m_nLines = pMeasure->GetParam(CMeasure::PARAM_HIDDEN_LINES) != 0 ? nLines - 1 : nLines;
        }
        return pStaff;
    }
    return nullptr;
}

CDrumSetLoadTemplateDlg::CDrumSetLoadTemplateDlg(CWnd* pParentWnd)
    : CLoadTemplateDlg(pParentWnd)
{
}

BOOL CDrumSetLoadTemplateDlg::OnInitDialog()
{
    CLoadTemplateDlg::OnInitDialog();
    // Kept in a member, because OnLoadTemplate searches this map after the dialog has closed.
    ReadDrumSetTemplates(m_templates);
    m_comboTemplates.ResetContent();
    for (const auto& entry : m_templates)
        m_comboTemplates.AddString(entry.first.c_str());
    m_comboTemplates.SetCurSel(0);
    return TRUE;
}

CDrumSetSaveTemplateDlg::CDrumSetSaveTemplateDlg(CWnd* pParentWnd)
    : CSaveTemplateDlg(pParentWnd)
{
}

BOOL CDrumSetSaveTemplateDlg::OnInitDialog()
{
    CSaveTemplateDlg::OnInitDialog();
    CDrumSetTemplateMap templates;
    // A local map is enough here: it only offers the existing names, and OnSaveTemplate reads the
    // templates again before it writes.
    ReadDrumSetTemplates(templates);
    m_comboName.ResetContent();
    for (const auto& entry : templates)
        m_comboName.AddString(entry.first.c_str());
    return TRUE;
}

// The window factory also connects the button and tab handlers to Qt signals, so a renamed handler
// has to be changed in both places.
BEGIN_MESSAGE_MAP(CDrumSetDlg, CDialog)
ON_COMMAND(IDC_DEFAULT, OnDefault)
ON_COMMAND(IDC_LOAD_TEMPLATE, OnLoadTemplate)
ON_COMMAND(IDC_SAVE_TEMPLATE, OnSaveTemplate)
ON_NOTIFY(TCN_SELCHANGE, IDC_TABS, OnTabChanged)
ON_NOTIFY(kGridChangedCode, IDC_GRID, OnGridChanged)
END_MESSAGE_MAP()

} // namespace qm
