/*
 * Runs one exchange of a window's values in the direction m_bSaveAndValidate gives: widgets to
 * variables when TRUE, variables to widgets when FALSE. AfxUpdateData makes the CDataExchange and
 * calls the window's DoDataExchange, whose DDX calls look up their widget and then read or write
 * it, with the widget's signals blocked while writing. The object carries the last control from
 * one call to the next, so a DDV check has to follow the DDX call of the field it checks. A
 * failure leaves through the exception of Fail, which AfxUpdateData turns into FALSE; values saved
 * before that point stay in the variables.
 */
#include "framework/windows/dataexchange.h"

#include "framework/core/exception.h"
#include "framework/core/globals.h"
#include "framework/windows/controlid.h"
#include "framework/windows/signalblocker.h"
#include "framework/windows/windowfunctions.h"
#include "framework/windows/wnd.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTextEdit>

#include <climits>
#include <cstdlib>
#include <vector>

namespace qm {

namespace {

// Where a loaded real keeps its exact value, so that saving an unchanged text does not round it.
constexpr const char* kDataExchangeRealProperty = "qmExchangedReal";

// The text of an edit field or label; FALSE for other widgets (group boxes, buttons).
bool DataExchangeReadText(QWidget* pWidget, QString& text)
{
    if (auto* edit = qobject_cast<QLineEdit*>(pWidget)) {
        text = edit->text();
        return true;
    }
    if (auto* edit = qobject_cast<QPlainTextEdit*>(pWidget)) {
        text = edit->toPlainText();
        return true;
    }
    if (auto* edit = qobject_cast<QTextEdit*>(pWidget)) {
        text = edit->toPlainText();
        return true;
    }
    if (auto* label = qobject_cast<QLabel*>(pWidget)) {
        text = label->text();
        return true;
    }
    // text is left as it was, so a caller that ignores the answer would work with its own old
    // text.
    return false;
}

// Sets the text of an edit field, label, button or group box with its signals blocked.
void DataExchangeWriteText(QWidget* pWidget, const QString& text)
{
    // Loading must not look like typing: without the blocker, setText would emit change signals
    // and run the handlers meant for the user's edits.
    const CSignalBlocker blocker(pWidget);
    if (auto* edit = qobject_cast<QLineEdit*>(pWidget))
        edit->setText(text);
    else if (auto* edit = qobject_cast<QPlainTextEdit*>(pWidget))
        edit->setPlainText(text);
    else if (auto* edit = qobject_cast<QTextEdit*>(pWidget))
        edit->setPlainText(text);
    else if (auto* label = qobject_cast<QLabel*>(pWidget))
        label->setText(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(pWidget))
        button->setText(text);
    else if (auto* group = qobject_cast<QGroupBox*>(pWidget))
        group->setTitle(text);
}

// Digits with one '-' allowed first (when bSigned); the empty text passes.
bool DataExchangeIsInteger(const QString& text, bool bSigned)
{
    for (int i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if (ch.unicode() >= '0' && ch.unicode() <= '9')
            continue;
        // A '-' counts only at index 0, so "-12" passes and "1-2" fails. A lone "-" passes too and
        // is later read as 0.
        if (bSigned && i == 0 && ch == QLatin1Char('-'))
            continue;
        return false;
    }
    return true;
}

// Digits, '.' and ',' anywhere, '-' first.
bool DataExchangeIsReal(const QString& text)
{
    // Only the characters are checked, not their arrangement: "1.2.3" passes here, and
    // DataExchangeToReal then reads 1.2 from it.
    for (int i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if ((ch.unicode() >= '0' && ch.unicode() <= '9') || ch == QLatin1Char('.') || ch == QLatin1Char(','))
            continue;
        if (i == 0 && ch == QLatin1Char('-'))
            continue;
        return false;
    }
    return true;
}

// The integer of a checked text, as C's atoi reads it, held to the range of int.
long long DataExchangeToInteger(const QString& text)
{
    const QByteArray bytes = text.toLatin1();
    // strtoll answers 0 for "" and "-", and stops at the limits of long long for longer digit
    // strings, so the callers can still cut the result down to their own range.
    return std::strtoll(bytes.constData(), nullptr, 10);
}

// Cuts a 64-bit value to the nearest int instead of letting the conversion wrap: 3000000000
// becomes 2147483647.
int DataExchangeClampInt(long long value)
{
    return int(std::max<long long>(INT_MIN, std::min<long long>(INT_MAX, value)));
}

// The number at the start of a checked text, up to the first character that does not belong to
// it, whatever the locale ("1,5" gives 1, "" gives 0).
double DataExchangeToReal(const QString& text)
{
    // end moves over an optional '-', the digits, and at most one '.' with its digits. For
    // "-1.5,7" it stops at 4, and "-1.5" is converted.
    int end = 0;
    if (end < text.size() && text.at(end) == QLatin1Char('-'))
        ++end;
    while (end < text.size() && text.at(end).isDigit())
        ++end;
    if (end < text.size() && text.at(end) == QLatin1Char('.')) {
        ++end;
        while (end < text.size() && text.at(end).isDigit())
            ++end;
    }
    bool ok = false;
    const double value = QLocale::c().toDouble(text.left(end), &ok);
    // A text without a digit, such as "-" or ".", does not convert and counts as 0.
    return ok ? value : 0.0;
}

// The saved text of a text exchange with a number check; FALSE when nothing is to be saved.
bool DataExchangeSavedNumberText(CDataExchange* pDX, int nIDC, QString& text)
{
    // An edit field is tried before a label with the same id. The lookup also records the widget
    // as the last control, which is the one Fail focuses if the number check refuses the text.
    QWidget* widget = pDX->PrepareCtrl(nIDC, { kind::Edit, kind::Static });
    return widget && DataExchangeReadText(widget, text);
}

// Shows the message first, because Fail throws and nothing after it would run. Callers need no
// return behind this call: the code below it is reached only with a text that passed.
[[noreturn]] void DataExchangeFailWith(CDataExchange* pDX, UINT nIDPrompt)
{
    AfxMessageBox(nIDPrompt, MB_OK);
    pDX->Fail();
}

// The buttons of a grouped radio button's group, in the group's order (empty without group).
QList<QAbstractButton*> DataExchangeGroupButtons(QWidget* pWidget)
{
    auto* button = qobject_cast<QAbstractButton*>(pWidget);
    return button && button->group() ? button->group()->buttons() : QList<QAbstractButton*>();
}

} // namespace

// --- CDataExchange -------------------------------------------------------------------------------------

CDataExchange::CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate)
    : m_bSaveAndValidate(bSaveAndValidate)
    , m_pDlgWnd(pDlgWnd)
{
}

// The focus moves only when saving, where the user has an entry to correct. m_pLastControl is a
// QPointer, so a widget destroyed in the meantime reads as null and is skipped. The throw unwinds
// through DoDataExchange, so the exchanges listed after the failed one do not run.
void CDataExchange::Fail()
{
    if (m_bSaveAndValidate && m_idLastControl != 0 && m_pLastControl)
        SetFocus(m_pLastControl);
    AfxThrowUserException();
}

QWidget* CDataExchange::PrepareCtrl(int nIDC, std::initializer_list<UINT> kinds, UINT* pFoundKind)
{
    // The record is reset before the search. After a failed lookup the id is the new one but the
    // control is null, so Fail cannot focus the widget of an earlier exchange.
    m_idLastControl = UINT(nIDC);
    m_bEditLastControl = FALSE;
    m_pLastControl = nullptr;
    QWidget* root = m_pDlgWnd ? m_pDlgWnd->GetSafeHwnd() : nullptr;
    if (!root)
        return nullptr;
    // The order of kinds decides when several widgets share an id: the first kind with a match
    // wins. A result of 0 from FindChildByControlID means found. *pFoundKind is written only on
    // success, so the caller should initialize it.
    for (UINT nKind : kinds) {
        QWidget* found = nullptr;
        if (FindChildByControlID(root, ControlID { UINT(nIDC), nKind }, found) == 0 && found) {
            m_pLastControl = found;
            m_bEditLastControl = nKind == kind::Edit;
            if (pFoundKind)
                *pFoundKind = nKind;
            return found;
        }
    }
    return nullptr;
}

// The exchange object lives only for this call, and the exception ends here as well: the caller
// sees just TRUE or FALSE. Only CException pointers are caught; anything else thrown by
// DoDataExchange passes through.
BOOL AfxUpdateData(CWnd* pWnd, BOOL bSaveAndValidate)
{
    if (!pWnd)
        return FALSE;
    CDataExchange dx(pWnd, bSaveAndValidate);
    try {
        pWnd->DoDataExchange(&dx);
        return TRUE;
    } catch (CException* pException) {
        if (!pException)
            return FALSE;
        // A CUserException stands for a message the user has already seen, as Fail is called after
        // the message box; a second box would only repeat it.
        if (!pException->IsKindOf(RUNTIME_CLASS(CUserException))) {
            // The framework's exceptions show nothing of their own here: the user gets their
            // message, or the general one.
            char message[512];
            if (pException->GetErrorMessage(message, sizeof message) && message[0])
                AfxMessageBox(message, MB_ICONEXCLAMATION, AFX_IDP_INTERNAL_FAILURE);
            else
                AfxMessageBox(AFX_IDP_INTERNAL_FAILURE, MB_ICONEXCLAMATION);
        }
        // The exception was thrown as a pointer, so the catcher has to delete it, and only after
        // its message has been read.
        pException->Delete();
        return FALSE;
    }
}

BOOL CWnd::UpdateData(BOOL bSaveAndValidate)
{
    return AfxUpdateData(this, bSaveAndValidate);
}

// --- DDX -----------------------------------------------------------------------------------------

void DDX_TextString(CDataExchange* pDX, int nIDC, CString& value)
{
    if (!pDX)
        return;
    QWidget* widget = pDX->PrepareCtrl(nIDC, { kind::Edit, kind::Static, kind::GroupBox, kind::Button });
    if (!widget)
        return;
    if (pDX->m_bSaveAndValidate) {
        QString text;
        // Buttons and group boxes can be loaded but not read back: for them DataExchangeReadText
        // answers false and value keeps what it had.
        if (DataExchangeReadText(widget, text))
            value = CString(text);
    } else {
        DataExchangeWriteText(widget, value.ToQString());
    }
}

// When saving, value is assigned only after the text has passed the check, so a refused text
// leaves it unchanged. Loading formats the number and hands it to DDX_TextString, which does the
// lookup itself and therefore can also put the number on a button or group box.
void DDX_TextInt(CDataExchange* pDX, int nIDC, int& value)
{
    if (!pDX)
        return;
    if (pDX->m_bSaveAndValidate) {
        QString text;
        if (!DataExchangeSavedNumberText(pDX, nIDC, text))
            return;
        if (!DataExchangeIsInteger(text, true))
            DataExchangeFailWith(pDX, AFX_IDP_PARSE_INT);
        value = DataExchangeClampInt(DataExchangeToInteger(text));
    } else {
        CString text;
        text.Format("%d", value);
        DDX_TextString(pDX, nIDC, text);
    }
}

void DDX_TextUInt(CDataExchange* pDX, int nIDC, UINT& value)
{
    if (!pDX)
        return;
    if (pDX->m_bSaveAndValidate) {
        QString text;
        if (!DataExchangeSavedNumberText(pDX, nIDC, text))
            return;
        // A minus sign would turn into a huge unsigned number: it is refused like any other
        // character that is not a digit.
        if (!DataExchangeIsInteger(text, false))
            DataExchangeFailWith(pDX, AFX_IDP_PARSE_UINT);
        // With '-' refused, the number cannot be negative and needs only an upper limit:
        // "5000000000" is saved as 4294967295.
        value = UINT(std::min<long long>(UINT_MAX, DataExchangeToInteger(text)));
    } else {
        CString text;
        text.Format("%u", value);
        DDX_TextString(pDX, nIDC, text);
    }
}

// Uses the same limits as DDX_TextInt in both directions: a saved text is held to the range of
// int, and a loaded value is formatted as an int.
void DDX_TextLong(CDataExchange* pDX, int nIDC, LONG& value)
{
    if (!pDX)
        return;
    if (pDX->m_bSaveAndValidate) {
        QString text;
        if (!DataExchangeSavedNumberText(pDX, nIDC, text))
            return;
        if (!DataExchangeIsInteger(text, true))
            DataExchangeFailWith(pDX, AFX_IDP_PARSE_INT);
        value = LONG(DataExchangeClampInt(DataExchangeToInteger(text)));
    } else {
        CString text;
        text.Format("%d", int(value));
        DDX_TextString(pDX, nIDC, text);
    }
}

// Serves both real types through one untyped pointer, so nPrecision is what tells the size of the
// target: 6 writes a float, anything else a double. A caller passing 6 with a double, or another
// number with a float, would write the wrong number of bytes. value is used only for loading; when
// saving, the result goes to pData.
void DDX_TextFloatFormat(CDataExchange* pDX, int nIDC, void* pData, double value, int nPrecision)
{
    if (!pDX || !pData)
        return;
    if (pDX->m_bSaveAndValidate) {
        QString text;
        if (!DataExchangeSavedNumberText(pDX, nIDC, text))
            return;
        if (!DataExchangeIsReal(text))
            DataExchangeFailWith(pDX, AFX_IDP_PARSE_REAL);
        double result = DataExchangeToReal(text);
        // Loading 1.23456 shows "1.23" and keeps both on the widget. If the text still reads
        // "1.23" when saving, 1.23456 comes back instead of 1.23; a text changed to "1.24" is
        // converted normally. On a widget that was never loaded the property is empty, the list
        // has no entries, and the converted text stands.
        const QVariantList loaded = pDX->m_pLastControl->property(kDataExchangeRealProperty).toList();
        if (loaded.size() == 2 && loaded.at(0).toString() == text)
            result = loaded.at(1).toDouble();
        if (nPrecision == 6)
            *static_cast<float*>(pData) = float(result);
        else
            *static_cast<double*>(pData) = result;
    } else {
        const QString text = QString::number(value, 'f', 2);
        CString text8(text);
        DDX_TextString(pDX, nIDC, text8);
        // DDX_TextString has just looked up the widget, so the last control is the one that shows
        // the text; it is null when no widget has the id. The pair is stored on the widget because
        // the CDataExchange is gone by the time the value is saved.
        if (QWidget* widget = pDX->m_pLastControl)
            widget->setProperty(kDataExchangeRealProperty, QVariantList { text, value });
    }
}

void DDX_TextDouble(CDataExchange* pDX, int nIDC, double& value)
{
    DDX_TextFloatFormat(pDX, nIDC, &value, value, 15);
}

// Widening a float to double loses nothing, so an unchanged text gives back exactly the float that
// was loaded.
void DDX_TextFloat(CDataExchange* pDX, int nIDC, float& value)
{
    DDX_TextFloatFormat(pDX, nIDC, &value, double(value), 6);
}

// Only a QCheckBox can hold the third state. A radio button takes any nonzero value as checked, so
// a 2 loaded into it is saved back as 1.
void DDX_Check(CDataExchange* pDX, int nIDC, int& value)
{
    if (!pDX)
        return;
    QWidget* widget = pDX->PrepareCtrl(nIDC, { kind::CheckBox, kind::RadioButton });
    if (!widget)
        return;
    auto* checkBox = qobject_cast<QCheckBox*>(widget);
    auto* button = qobject_cast<QAbstractButton*>(widget);
    if (pDX->m_bSaveAndValidate) {
        if (checkBox) {
            switch (checkBox->checkState()) {
            case Qt::Checked:
                value = 1;
                break;
            case Qt::PartiallyChecked:
                value = 2;
                break;
            default:
                value = 0;
                break;
            }
        } else if (button) {
            value = button->isChecked() ? 1 : 0;
        }
        return;
    }
    // Values outside 0 to 2, negative ones included, are loaded as unchecked. The correction is
    // written to value itself, so the caller's variable changes too.
    if (value < 0 || value > 2)
        value = 0;
    const CSignalBlocker blocker(widget);
    if (checkBox)
        checkBox->setCheckState(value == 2 ? Qt::PartiallyChecked : value == 1 ? Qt::Checked : Qt::Unchecked);
    else if (button)
        button->setChecked(value != 0);
}

// The kind that PrepareCtrl found decides what value means. For a grouped button it is a position
// in the group's button list: with the third button checked, saving gives 2. For a single radio
// button it is just 1 or 0. nIDC may name any button of the group, as the whole group is reached
// through it.
void DDX_Radio(CDataExchange* pDX, int nIDC, int& value)
{
    if (!pDX)
        return;
    UINT nKind = 0;
    QWidget* widget = pDX->PrepareCtrl(nIDC, { kind::RadioButton, kind::GroupedRadioButton }, &nKind);
    auto* button = qobject_cast<QAbstractButton*>(widget);
    if (!button)
        return;
    if (nKind == kind::GroupedRadioButton) {
        const QList<QAbstractButton*> buttons = DataExchangeGroupButtons(button);
        if (pDX->m_bSaveAndValidate) {
            // Set first, so that it remains when the loop finds no checked button.
            value = -1;
            for (int i = 0; i < buttons.size(); ++i) {
                if (buttons.at(i)->isChecked()) {
                    value = i;
                    break;
                }
            }
        } else if (value >= 0 && value < buttons.size()) {
            // Checking one button of an exclusive group unchecks another, and both would emit
            // toggled, so every member is blocked and not just the target. The blockers live until
            // the end of this branch, past the setChecked call. An index outside the list, -1
            // included, leaves the group's selection as it is.
            std::vector<QSignalBlocker> blockers;
            blockers.reserve(std::size_t(buttons.size()));
            for (QAbstractButton* member : buttons)
                blockers.emplace_back(member);
            buttons.at(value)->setChecked(true);
        }
        return;
    }
    if (pDX->m_bSaveAndValidate) {
        value = button->isChecked() ? 1 : 0;
        return;
    }
    if (value < 0 || value > 2)
        value = 0;
    const CSignalBlocker blocker(button);
    button->setChecked(value != 0);
}

void DDX_CBIndex(CDataExchange* pDX, int nIDC, int& index)
{
    if (!pDX)
        return;
    auto* combo = qobject_cast<QComboBox*>(pDX->PrepareCtrl(nIDC, { kind::ComboBox }));
    if (!combo)
        return;
    if (pDX->m_bSaveAndValidate) {
        index = combo->currentIndex();
        return;
    }
    const CSignalBlocker blocker(combo);
    // An index the list does not have clears the selection instead, so a combo box has to be
    // filled before its index is loaded.
    combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
}

void DDX_CBString(CDataExchange* pDX, int nIDC, CString& value)
{
    if (!pDX)
        return;
    auto* combo = qobject_cast<QComboBox*>(pDX->PrepareCtrl(nIDC, { kind::ComboBox, kind::EditComboBox }));
    if (!combo)
        return;
    if (pDX->m_bSaveAndValidate) {
        value = CString(combo->currentText());
        return;
    }
    const CSignalBlocker blocker(combo);
    // An editable combo box takes the text as it is. A plain one selects the entry with that text,
    // and keeps its current entry when none matches.
    combo->setCurrentText(value.ToQString());
}

void DDX_Slider(CDataExchange* pDX, int nIDC, int& value)
{
    if (!pDX)
        return;
    auto* slider = qobject_cast<QAbstractSlider*>(pDX->PrepareCtrl(nIDC, { kind::Slider }));
    if (!slider)
        return;
    if (pDX->m_bSaveAndValidate) {
        value = slider->value();
        return;
    }
    const CSignalBlocker blocker(slider);
    // Qt holds the value to the slider's range, so the range has to be set before loading: with a
    // range of 0 to 99, loading 150 sets 99, and 99 is what the next save returns.
    slider->setValue(value);
}

void DDX_Scroll(CDataExchange* pDX, int nIDC, int& value)
{
    if (!pDX || !pDX->m_pDlgWnd)
        return;
    // Looked up by id alone, without a kind; the cast below then turns away a widget that is not a
    // slider or scroll bar. SB_CTL addresses the control's own position rather than a scroll bar
    // attached to a window.
    QWidget* widget = GetDlgItem(pDX->m_pDlgWnd->GetSafeHwnd(), nIDC);
    if (!qobject_cast<QAbstractSlider*>(widget))
        return;
    if (pDX->m_bSaveAndValidate) {
        value = GetScrollPos(widget, SB_CTL);
        return;
    }
    const CSignalBlocker blocker(widget);
    SetScrollPos(widget, SB_CTL, value, TRUE);
}

// Works the same in both directions, as it moves no value. A missing widget or a refused Attach is
// passed over silently, leaving the wrapper without a widget, and the next exchange tries again.
void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl)
{
    if (!pDX || !pDX->m_pDlgWnd)
        return;
    QWidget* container = pDX->m_pDlgWnd->GetContainerWidget();
    if (!container)
        container = pDX->m_pDlgWnd->GetSafeHwnd();
    if (!container || !IsViewWindow(container))
        return;
    pDX->m_idLastControl = UINT(nIDC);
    // Every exchange runs DDX_Control again: the wrapper is bound only the first time.
    if (rControl.GetSafeHwnd())
        return;
    QWidget* found = nullptr;
    if (FindChildByControlID(container, ControlID { UINT(nIDC), rControl.GetKind() }, found) != 0 || !found)
        return;
    pDX->m_pLastControl = found;
    if (!rControl.Attach(found))
        return;
    // The wrapper has its widget and its parent before PreSubclassWidget and InitOnce run, so
    // overrides can use both. It is registered with the dialog last, once it is set up.
    rControl.SetParentWnd(pDX->m_pDlgWnd);
    rControl.PreSubclassWidget();
    rControl.InitOnce();
    pDX->m_pDlgWnd->RegisterChild(UINT(nIDC), &rControl);
}

// --- DDV -----------------------------------------------------------------------------------------

void DDV_FailMinMax(CDataExchange* pDX, int minVal, int maxVal, const char* lpszFormat, UINT nIDPrompt)
{
    // When saving, this call does not return, as it ends in Fail. The bounds are formatted as int
    // here and as double in the other overload; lpszFormat has to fit the overload, since a format
    // that does not match its argument is undefined behaviour.
    if (!pDX || !pDX->m_bSaveAndValidate)
        return;
    CString strMin;
    CString strMax;
    strMin.Format(lpszFormat ? lpszFormat : "%d", minVal);
    strMax.Format(lpszFormat ? lpszFormat : "%d", maxVal);
    CString prompt;
    AfxFormatString2(prompt, nIDPrompt, strMin, strMax);
    AfxMessageBox(prompt, MB_ICONEXCLAMATION, nIDPrompt);
    pDX->Fail();
}

void DDV_FailMinMax(CDataExchange* pDX, double minVal, double maxVal, const char* lpszFormat, UINT nIDPrompt)
{
    if (!pDX || !pDX->m_bSaveAndValidate)
        return;
    CString strMin;
    CString strMax;
    strMin.Format(lpszFormat ? lpszFormat : "%g", minVal);
    strMax.Format(lpszFormat ? lpszFormat : "%g", maxVal);
    CString prompt;
    AfxFormatString2(prompt, nIDPrompt, strMin, strMax);
    AfxMessageBox(prompt, MB_ICONEXCLAMATION, nIDPrompt);
    pDX->Fail();
}

// Both bounds are allowed values: with 1 to 10, 1 and 10 pass while 0 and 11 fail.
void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal)
{
    if (pDX && pDX->m_bSaveAndValidate && (value < minVal || value > maxVal))
        DDV_FailMinMax(pDX, minVal, maxVal, "%d", AFX_IDP_PARSE_INT_RANGE);
}

// Builds its own message instead of calling DDV_FailMinMax, whose int bounds would turn an upper
// bound of 4000000000 into -294967296.
void DDV_MinMaxUInt(CDataExchange* pDX, UINT value, UINT minVal, UINT maxVal)
{
    if (!pDX || !pDX->m_bSaveAndValidate || (value >= minVal && value <= maxVal))
        return;
    CString strMin;
    CString strMax;
    strMin.Format("%u", minVal);
    strMax.Format("%u", maxVal);
    CString prompt;
    AfxFormatString2(prompt, AFX_IDP_PARSE_INT_RANGE, strMin, strMax);
    AfxMessageBox(prompt, MB_ICONEXCLAMATION, AFX_IDP_PARSE_INT_RANGE);
    pDX->Fail();
}

void DDV_MinMaxLong(CDataExchange* pDX, LONG value, LONG minVal, LONG maxVal)
{
    DDV_MinMaxInt(pDX, int(value), int(minVal), int(maxVal));
}

void DDV_MinMaxDouble(CDataExchange* pDX, double value, double minVal, double maxVal)
{
    // The message shows the bounds with "%g", that is with six significant digits: a bound of
    // 1234567 appears as 1.23457e+06, while the comparison uses the full value.
    if (pDX && pDX->m_bSaveAndValidate && (value < minVal || value > maxVal))
        DDV_FailMinMax(pDX, minVal, maxVal, "%g", AFX_IDP_PARSE_REAL_RANGE);
}

void DDV_MinMaxFloat(CDataExchange* pDX, float value, float minVal, float maxVal)
{
    DDV_MinMaxDouble(pDX, double(value), double(minVal), double(maxVal));
}

// Looks up the last control once more by its id, so it belongs directly after the DDX_Text call of
// the same field. Only edit fields and labels are checked; with another kind of control the lookup
// finds nothing and the text passes.
void DDV_MaxChars(CDataExchange* pDX, const CString& value, int nChars)
{
    if (!pDX || !pDX->PrepareCtrl(int(pDX->m_idLastControl), { kind::Edit, kind::Static }))
        return;
    // The length is counted in QString's UTF-16 units, not in UTF-8 bytes: "é" counts as one. A
    // text of exactly nChars passes.
    if (!pDX->m_bSaveAndValidate || value.ToQString().size() <= nChars)
        return;
    CString strMax;
    strMax.Format("%d", nChars);
    CString prompt;
    AfxFormatString1(prompt, AFX_IDP_PARSE_STRING_SIZE, strMax);
    AfxMessageBox(prompt, MB_ICONEXCLAMATION, AFX_IDP_PARSE_STRING_SIZE);
    pDX->Fail();
}

} // namespace qm
