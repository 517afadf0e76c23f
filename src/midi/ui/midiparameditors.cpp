/*
 * Makes the child controls in which a MIDI parameter is edited and ties their Qt events to checks
 * on that parameter. The factory creates a control, fills it and then hooks an event filter into
 * its widget. From there key presses pass a character test, and leaving the control has the
 * parameter read it back through ReadEditor. The lists also do so on a new selection or Enter, and
 * post a message to their parent when the reading succeeds; both list classes share one behaviour
 * class for this.
 */
#include "midi/ui/midiparameditors.h"

#include "framework/windows/lambdaeventfilter.h"
#include "framework/windows/messagebox.h"
#include "framework/windows/windowfunctions.h"
#include "midi/model/midiparams.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>
#include <mutex>

namespace qm {

// Creation by runtime class uses the constructors' default null parameter. Such an editor lets
// every character through and does nothing when it loses the focus.
IMPLEMENT_DYNCREATE(CMidiParamEdit, CEdit)
IMPLEMENT_DYNCREATE(CMidiParamCombo, CComboBox)
IMPLEMENT_DYNCREATE(CMidiColorParamCombo, CColorCombo)

namespace {

// A printable character the parameter refuses: beeps, and the character goes nowhere.
bool AcceptsChar(const CMidiParam* pParam, UINT nChar)
{
    // Control codes pass untested, among them Backspace (8) and the 0 that TypedChar gives for
    // keys without text; otherwise arrows and deletions would beep.
    if (!pParam || nChar < 0x20 || nChar == 0x7f)
        return true;
    const CString valid = pParam->GetValidChars();
    // An empty set allows everything. Codes above 0xff pass because the cast would cut them to
    // another character: 0x20ac would be looked up as 0xac.
    if (valid.IsEmpty() || nChar > 0xff || valid.Find(char(nChar)) >= 0)
        return true;
    MessageBeep(UINT(-1));
    return false;
}

// The character a key press types; 0 for none.
UINT TypedChar(const QEvent* pEvent)
{
    const QString text = static_cast<const QKeyEvent*>(pEvent)->text();
    return text.size() == 1 ? UINT(text.at(0).unicode()) : 0;
}

class CMidiParamEditorFactory : public IMidiParamEditorFactory
{
public:
    CWnd* CreateEditor(const TMidiParamEditor& editor, CWnd* pParent) override
    {
        const DWORD dwChild = WS_CHILD | WS_VISIBLE | WS_BORDER;
        if (editor.kind == TMidiParamEditor::EDIT) {
            auto* pEdit = new CMidiParamEdit(editor.pParam);
            if (!pEdit->Create(dwChild, editor.rect, pParent, UINT(editor.nControlId))) {
                delete pEdit;
                return nullptr;
            }
            // What a creation handler would do: the field shows the value as soon as it exists.
            pEdit->SetWindowText(editor.text);
            pEdit->HookEditorEvents();
            return pEdit;
        }
        CComboBox* pList = nullptr;
        if (editor.kind == TMidiParamEditor::COLOR_COMBO) {
            auto* pColors = new CMidiColorParamCombo(editor.pParam);
            pList = pColors;
            if (pColors->Create(
                    dwChild | WS_VSCROLL | CBS_DROPDOWNLIST, editor.rect, pParent, UINT(editor.nControlId))) {
                // Colours may be fewer than entries: with three entries and two colours, the third
                // entry gets colour 0.
                for (size_t i = 0; i < editor.entries.size(); ++i)
                    pColors->AddColor(i < editor.colors.size() ? editor.colors[i] : 0, editor.entries[i]);
                if (const QWidget* pParentWidget = pParent ? pParent->GetWidget() : nullptr)
                    pColors->FitSelectionFieldTo(pParentWidget->font());
                pColors->HookEditorEvents();
            }
        } else {
            auto* pCombo = new CMidiParamCombo(editor.pParam);
            pList = pCombo;
            if (pCombo->Create(
                    dwChild | WS_VSCROLL | CBS_DROPDOWNLIST, editor.rect, pParent, UINT(editor.nControlId))) {
                for (const CString& entry : editor.entries)
                    pCombo->AddString(entry);
                // Hooked after the fill, since Qt selects the first item added to an empty combo
                // box and that change could otherwise reach OnSelChange as a choice.
                pCombo->HookEditorEvents();
            }
        }
        // A failed Create shows here, for both kinds of list, as a missing widget.
        if (!pList->GetWidget()) {
            delete pList;
            return nullptr;
        }
        // Selected once filled, which a selection made at creation would have to repeat anyway.
        pList->SetCurSel(editor.nSelection);
        return pList;
    }
    bool ReadEditText(CWnd* pControl, CString& text) const override
    {
        auto* pEdit = dynamic_cast<CEdit*>(pControl);
        if (!pEdit)
            return false;
        pEdit->GetWindowText(text);
        return true;
    }
    bool ReadComboSelection(CWnd* pControl, int& nSelection) const override
    {
        auto* pList = dynamic_cast<CComboBox*>(pControl);
        if (!pList)
            return false;
        nSelection = pList->GetCurSel();
        return nSelection >= 0;
    }
};

} // namespace

// --- The edit line ---------------------------------------------------------------------------------

CMidiParamEdit::CMidiParamEdit(CMidiParam* pParam)
    : m_pParam(pParam)
{
}

// Defined here, where LambdaEventFilter is a complete type; the unique_ptr could not delete it
// from the header's forward declaration.
CMidiParamEdit::~CMidiParamEdit() = default;

void CMidiParamEdit::HookEditorEvents()
{
    QWidget* pWidget = GetWidget();
    // An existing filter marks a finished hook, so a second call adds nothing.
    if (!pWidget || m_pFilter)
        return;
    m_pFilter = std::make_unique<LambdaEventFilter>();
    // A handler that returns true keeps the event from the widget, hence the negation: OnChar is
    // true for an accepted character.
    m_pFilter->AddHandler(
        QEvent::KeyPress, [this](QObject*, QEvent* pEvent) { return !OnChar(TypedChar(pEvent)); });
    m_pFilter->AddHandler(QEvent::FocusOut, [this](QObject*, QEvent*) {
        OnKillFocus();
        return false;
    });
    pWidget->installEventFilter(m_pFilter.get());
}

bool CMidiParamEdit::OnChar(UINT nChar)
{
    return AcceptsChar(m_pParam, nChar);
}

void CMidiParamEdit::OnKillFocus()
{
    // A parameter without its event has been applied and its event re-made (the editors stay open
    // until their owner closes them): there is nothing left to check, and taking the focus back
    // would hold it in an editor about to go.
    if (!m_pParam || !m_pParam->GetEvent() || m_pParam->ReadEditor(this))
        return;
    MessageBeep(UINT(-1));
    SetFocus();
}

// --- The lists -------------------------------------------------------------------------------------

void CMidiParamListBehaviour::Hook(CComboBox& list)
{
    QWidget* pWidget = list.GetWidget();
    auto* pCombo = qobject_cast<QComboBox*>(pWidget);
    if (!pCombo || m_pFilter)
        return;
    m_pFilter = std::make_unique<LambdaEventFilter>();
    // The handlers hold a reference to the list. The behaviour is a member of the list it is
    // hooked to, so its filter goes before the list's base class does.
    m_pFilter->AddHandler(QEvent::KeyPress, [this, &list](QObject*, QEvent* pEvent) {
        const int nKey = static_cast<QKeyEvent*>(pEvent)->key();
        // Translated to the Windows codes for Enter and Escape. These are tested first because
        // their text is a control code, which OnChar would let through to the combo box.
        const int nWinKey = nKey == Qt::Key_Return || nKey == Qt::Key_Enter ? 13
            : nKey == Qt::Key_Escape                                        ? 27
                                                                            : 0;
        if (PreTranslateKey(list, nWinKey))
            return true;
        return !OnChar(TypedChar(pEvent));
    });
    m_pFilter->AddHandler(QEvent::FocusOut, [this, &list](QObject*, QEvent*) {
        OnKillFocus(list);
        return false;
    });
    pCombo->installEventFilter(m_pFilter.get());
    // With the filter as context object the connection ends when the filter is destroyed, so no
    // selection change can call into a behaviour that is gone.
    QObject::connect(pCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), m_pFilter.get(),
        [this, &list](int) { OnSelChange(list); });
}

bool CMidiParamListBehaviour::OnChar(UINT nChar)
{
    return AcceptsChar(m_pParam, nChar);
}

void CMidiParamListBehaviour::NotifyParent(CComboBox& list)
{
    // Posted, not sent: the parent acts after this handler has returned and not in the middle of
    // the list's own event. The parameter must still exist when the message arrives.
    if (CWnd* pParent = list.GetParent())
        pParent->PostMessage(kMidiParamChangedMessage, 0, LPARAM(m_pParam));
}

void CMidiParamListBehaviour::OnKillFocus(CComboBox& list)
{
    // As for the edit field: an applied parameter whose event was re-made has nothing to check,
    // and its owner must not be told of a choice for an event that is gone.
    if (!m_pParam || !m_pParam->GetEvent())
        return;
    // Leaving the list posts even when the selection did not change, so a choice already announced
    // by OnSelChange may be announced again.
    if (m_pParam->ReadEditor(&list)) {
        NotifyParent(list);
        return;
    }
    MessageBeep(UINT(-1));
    list.SetFocus();
}

void CMidiParamListBehaviour::OnSelChange(CComboBox& list)
{
    // A refused choice is passed over in silence here; the beep and the return of the focus come
    // only when the list is left.
    if (m_pParam && m_pParam->GetEvent() && m_pParam->ReadEditor(&list))
        NotifyParent(list);
}

bool CMidiParamListBehaviour::PreTranslateKey(CComboBox& list, int nKey)
{
    if (!m_pParam)
        return false;
    if (nKey == 13) {
        if (m_pParam->ReadEditor(&list))
            NotifyParent(list);
        return true;
    }
    if (nKey == 27) {
        m_pParam->Reload();
        return true;
    }
    return false;
}

CMidiParamCombo::CMidiParamCombo(CMidiParam* pParam)
    : m_behaviour(pParam)
{
}

CMidiParamCombo::~CMidiParamCombo() = default;

CMidiColorParamCombo::CMidiColorParamCombo(CMidiParam* pParam)
    : m_behaviour(pParam)
{
}

CMidiColorParamCombo::~CMidiColorParamCombo() = default;

int CMidiColorParamCombo::SelectionFieldHeight(int nFontHeight)
{
    if (nFontHeight <= 16)
        return 15;
    return nFontHeight <= 19 ? 17 : 20;
}

void CMidiColorParamCombo::FitSelectionFieldTo(const QFont& font)
{
    QComboBox* pCombo = GetComboBox();
    if (!pCombo)
        return;
    pCombo->setFont(font);
    // Qt draws the field from the font: a fixed 15 pixels would cut the text of a larger one.
    const int nHeight
        = std::max(SelectionFieldHeight(QFontMetrics(font).height()), pCombo->minimumSizeHint().height());
    // For a font height of 18 the table gives 17; if the combo box's minimum hint is 24, the field
    // becomes 24. Position and width stay as they are.
    pCombo->setMinimumHeight(nHeight);
    const QRect geometry = pCombo->geometry();
    pCombo->setGeometry(geometry.x(), geometry.y(), geometry.width(), nHeight);
}

void EnsureMidiParamEditors()
{
    static std::once_flag s_once;
    static CMidiParamEditorFactory s_factory;
    // Only the factory's address is registered, so the object is static. Later calls do nothing,
    // and a factory set in the meantime stays.
    std::call_once(s_once, [] { SetMidiParamEditorFactory(&s_factory); });
}

} // namespace qm
