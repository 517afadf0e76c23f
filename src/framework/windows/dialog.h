// CDialog: the framework's dialog over a QDialog built from a Designer form.
//
// Each dialog class registers, from its constructor, a factory that builds its QMQtDialog from the
// form's uic class (see MakeFormDialog and the named factories of CDialogFormFactory); the factory's key in
// the process-wide registry is the dialog's help id. DoModal builds a fresh window on every run, initialises
// it (control ids of the button box, the OK/Cancel/Close buttons, Escape, data exchange), runs it and
// destroys it. Nothing of QDialog ends the dialog on its own: accept() and reject() are empty, so every
// ending goes through OnOK, OnCancel, OnClose or EndDialog and gives a result in MFC numbering.
#pragma once

#include "framework/core/globals.h"
#include "framework/windows/wnd.h"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <memory>
#include <type_traits>

class QDialogButtonBox;

namespace qm {

class CDialog;

// Messages of the dialog's map.
enum : UINT {
    WM_COMMANDHELP = 0x0365,
    WM_HELPHITTEST = 0x0366,
    HELP_CONTEXT = 1,
    HID_BASE_RESOURCE = 0x20000,
};

// Width and height modes of ApplySizePolicy.
enum : int { kDialogSizeFree = 0, kDialogSizeFixed = 1, kDialogSizeMinimum = 2, kDialogSizeMaximum = 3 };

// --- Form bindings --------------------------------------------------------------------------------

// A form binding: builds the form's widgets on a widget and gives access to the uic object.
class QMQtUI
{
public:
    virtual ~QMQtUI() = default;
    virtual void setupUi(QWidget* pWidget) = 0;
    virtual void* GetUi() = 0;
    virtual const void* GetUi() const = 0;
};

class QMQtDialogUI : public QMQtUI
{
public:
    // The form's button box, or null when it has none.
    virtual QDialogButtonBox* buttonBox() const = 0;
};

// Owns one instance of a uic class.
template <class Ui> class QMQtUIImplBase
{
public:
    Ui& ui() { return m_ui; }
    const Ui& ui() const { return m_ui; }

protected:
    Ui m_ui {};
};

namespace dialogdetail {
template <class Ui, class = void> struct HasButtonBox : std::false_type
{
};
template <class Ui>
struct HasButtonBox<Ui, std::void_t<decltype(static_cast<QDialogButtonBox*>(std::declval<Ui&>().buttonBox))>>
    : std::true_type
{
};
} // namespace dialogdetail

// The binding of a dialog form's uic class (its setupUi takes a QDialog).
template <class Ui> class QMQtDialogUIImpl : public QMQtDialogUI, public QMQtUIImplBase<Ui>
{
public:
    void setupUi(QWidget* pWidget) override
    {
        if (auto* pDialog = qobject_cast<QDialog*>(pWidget))
            this->m_ui.setupUi(pDialog);
    }
    void* GetUi() override { return &this->m_ui; }
    const void* GetUi() const override { return &this->m_ui; }
    QDialogButtonBox* buttonBox() const override
    {
        if constexpr (dialogdetail::HasButtonBox<Ui>::value)
            return this->m_ui.buttonBox;
        else
            return nullptr;
    }
};

// The base of every widget built from a form: owns the form binding.
class QMQtFormWidgetBase
{
public:
    explicit QMQtFormWidgetBase(QMQtUI* pUi)
        : m_pUi(pUi)
    {
    }
    virtual ~QMQtFormWidgetBase() = default;
    QMQtFormWidgetBase(const QMQtFormWidgetBase&) = delete;
    QMQtFormWidgetBase& operator=(const QMQtFormWidgetBase&) = delete;

    QMQtUI* GetUi() { return m_pUi.get(); }
    const QMQtUI* GetUi() const { return m_pUi.get(); }

protected:
    std::unique_ptr<QMQtUI> m_pUi;
};

// The binding of a widget form's uic class (its setupUi takes a QWidget).
template <class Ui> class QMQtUIImpl : public QMQtUI, public QMQtUIImplBase<Ui>
{
public:
    void setupUi(QWidget* pWidget) override { this->m_ui.setupUi(pWidget); }
    void* GetUi() override { return &this->m_ui; }
    const void* GetUi() const override { return &this->m_ui; }
};

// A widget built from a designer form it owns: the constructor builds the form's widgets on it,
// and the page reaches its controls through the uic object.
class QMQtFormWidget : public QWidget, public QMQtFormWidgetBase
{
public:
    // Takes the binding (null builds nothing).
    explicit QMQtFormWidget(QMQtUI* pUi, QWidget* pParent = nullptr);
    ~QMQtFormWidget() override;

    // The uic object of the form, or null when the form is of another class.
    template <class Ui> Ui* GetFormUi() const
    {
        auto* pImpl = dynamic_cast<QMQtUIImplBase<Ui>*>(const_cast<QMQtUI*>(GetUi()));
        return pImpl ? &pImpl->ui() : nullptr;
    }
};

// The window of a CDialog. accept() and reject() do nothing, so neither a button box's signals
// nor QDialog's Escape handling end the dialog.
class QMQtDialog : public QDialog, public QMQtFormWidgetBase
{
    Q_OBJECT
public:
    // Builds the form on the new dialog (no window flags, no context-help button).
    QMQtDialog(QMQtDialogUI* pUi, QWidget* pParent, CDialog* pDialog);
    ~QMQtDialog() override;

    CDialog* GetDialog() const;
    QMQtDialogUI* GetDialogUi() const;
    // The uic object of the form, or null when the form is of another class.
    template <class Ui> Ui* GetFormUi() const
    {
        auto* pImpl = dynamic_cast<QMQtUIImplBase<Ui>*>(const_cast<QMQtUI*>(GetUi()));
        return pImpl ? &pImpl->ui() : nullptr;
    }

public slots:
    void accept() override;
    void reject() override;

private:
    QPointer<QObject> m_pDialog;
};

// The given window, or the application's main window when it is null.
CWnd* ParentOrMainWnd(CWnd* pWnd);

// --- The dialog factory registry --------------------------------------------------------------------

using DialogUiFactory = std::function<QMQtDialog*()>;

// One per process. Keys count up from 1, so they are unique for the run and never 0.
class CDialogFactoryRegistry
{
public:
    static CDialogFactoryRegistry& Instance();

    int Register(DialogUiFactory factory);
    // The factory of the key, or null.
    const DialogUiFactory* Find(int nKey) const;
    void Remove(int nKey);

private:
    CDialogFactoryRegistry() = default;

    int m_nNextKey = 1;
    QHash<int, DialogUiFactory> m_factories;
};

// --- CDialog -------------------------------------------------------------------------------------------

class CDialog : public QObject, public CWnd
{
    Q_OBJECT
    DECLARE_DYNAMIC(CDialog)
public:
    // With a template: help id and template name are the id.
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    // Without template, for Create later: help id -1, template name 0xFFFF.
    explicit CDialog(CWnd* pParentWnd = nullptr);
    ~CDialog() override;

    // Registers the factory under a fresh key, which becomes the dialog's help id.
    static void RegisterUiFactory(CDialog* pDialog, DialogUiFactory factory);

    using CWnd::Create;
    using CWnd::CreateEx;
    virtual BOOL Create(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    // Builds and initialises the window without showing it. FALSE when no factory is registered,
    // the factory builds nothing or the dialog has a window already.
    virtual BOOL CreateFromTemplate(UINT_PTR nTemplateName, CWnd* pParentWnd = nullptr);
    // Dialog templates in memory are not supported: FALSE.
    virtual BOOL CreateIndirect(const void* hDialogTemplate, CWnd* pParentWnd = nullptr);
    virtual BOOL CreateIndirect(const void* lpDialogTemplate, CWnd* pParentWnd, void* lpDialogInit);
    // Runs the dialog modally; answers the modal result (see the header comment).
    virtual INT_PTR DoModal();
    virtual BOOL OnInitDialog();
    virtual void OnSetFont(CFont* pFont);
    // Data exchange; on success ends the dialog with IDOK, otherwise it stays open.
    virtual void OnOK();
    virtual void OnCancel();
    virtual void PreInitDialog();
    virtual LRESULT OnCommandHelp(WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnHelpHitTest(WPARAM wParam, LPARAM lParam);
    virtual LRESULT HandleInitDialog(WPARAM wParam, LPARAM lParam);
    virtual LRESULT HandleSetFont(WPARAM wParam, LPARAM lParam);

    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    void OnClose() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

    // Hides the window, stores the result and ends the Qt dialog with it.
    void EndDialog(int nResult);
    void SetSizePolicy(int nWidthMode, int nHeightMode);
    void SetWidthPolicy(int nMode) { m_nWidthMode = nMode; }
    void SetHeightPolicy(int nMode) { m_nHeightMode = nMode; }
    int GetWidthPolicy() const { return m_nWidthMode; }
    int GetHeightPolicy() const { return m_nHeightMode; }
    // Dialog units are pixels: the rectangle stays as it is.
    BOOL MapDialogRect(LPRECT lpRect) const;
    // Lifts the size limits, adjusts the size, then fixes or limits width and height by mode.
    void ApplySizePolicy();

    int GetHelpId() const { return m_nIDHelp; }
    UINT_PTR GetTemplateName() const { return m_nTemplateName; }
    QMQtDialog* GetDialogWidget() const;

    DECLARE_MESSAGE_MAP()

protected:
    // Stamps the button box's standard buttons with MFC control ids.
    void AssignButtonBoxIds();
    // Connects the buttons with ids 1, 2 and 8 to OnOK, OnCancel and OnClose.
    void ConnectStandardButtons();
    // Every slider of the dialog reports a user's move to the dialog as WM_HSCROLL (WM_VSCROLL
    // when vertical) with the scroll code and the position, the slider's widget as the
    // scroll-bar parameter, so message maps take it as they take scroll bars.
    void ConnectSliders();
    // The factory this dialog registered, or null.
    const DialogUiFactory* FindUiFactory() const;
    // Calls the factory and binds its window; false when there is none.
    bool BuildWindow();

    int m_nIDHelp = -1;
    int m_nFactoryKey = 0; // 0 until RegisterUiFactory
    UINT_PTR m_nTemplateName = 0;
    int m_nWidthMode = kDialogSizeFree;
    int m_nHeightMode = kDialogSizeFree;
    bool m_bInitFailed = false;
};

// The named form factory of a dialog class, the callable its constructor registers: it holds the
// dialog and, whenever the dialog runs, builds its window from the form, stamps the control ids and
// connects the controls to the dialog's handlers. A dialog class names its factory with an alias of
// this template and defines operator() for it in its own source file; the alias lets a test build
// the window the way the dialog does.
template <class Dlg> class CDialogFormFactory
{
public:
    explicit CDialogFormFactory(Dlg* pDialog)
        : m_pDialog(pDialog)
    {
    }
    QMQtDialog* operator()() const;
    Dlg* GetDialog() const { return m_pDialog; }

private:
    Dlg* m_pDialog;
};

// The factory body of a dialog class over the uic class Ui: the form in a QMQtDialog whose parent
// is the widget of the dialog's parent or of the main window.
template <class Ui> QMQtDialog* MakeFormDialog(CDialog* pDialog)
{
    CWnd* pParent = ParentOrMainWnd(pDialog ? pDialog->GetParent() : nullptr);
    return new QMQtDialog(new QMQtDialogUIImpl<Ui>, pParent ? pParent->GetSafeHwnd() : nullptr, pDialog);
}

} // namespace qm
