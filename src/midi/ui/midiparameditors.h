// The in-place editors of MIDI event parameters, made by the parameters themselves through the
// factory registered here: an edit line (CMidiParamEdit), a drop-down list (CMidiParamCombo) and
// the channel list with its colours (CMidiColorParamCombo). They drop the characters their
// parameter does not accept with a beep, read themselves into it when they lose the focus (keeping
// the focus until the value is valid), and the lists tell their parent (WM_USER + 100, lParam the
// parameter) when a choice was taken over. They never own their parameter.
#pragma once

#include "framework/controls/combobox.h"
#include "framework/controls/edit.h"
#include "midi/ui/colorcombo.h"

#include <memory>

class QFont;

namespace qm {

class CMidiParam;
class LambdaEventFilter;

// The message the lists post to their parent when a choice was taken over.
constexpr UINT kMidiParamChangedMessage = 0x0400 + 100;

class CMidiParamEdit : public CEdit
{
    DECLARE_DYNCREATE(CMidiParamEdit)
public:
    explicit CMidiParamEdit(CMidiParam* pParam = nullptr);
    ~CMidiParamEdit() override;
    CMidiParam* GetParam() const { return m_pParam; }
    // Watches the widget's keys and focus; after the widget exists.
    void HookEditorEvents();

    // True when the character may go on to the widget; a refused one beeps.
    bool OnChar(UINT nChar);
    void OnKillFocus();

private:
    CMidiParam* m_pParam;
    std::unique_ptr<LambdaEventFilter> m_pFilter;
};

// What both lists do, on their own parameter.
class CMidiParamListBehaviour
{
public:
    explicit CMidiParamListBehaviour(CMidiParam* pParam)
        : m_pParam(pParam)
    {
    }
    void Hook(CComboBox& list);
    bool OnChar(UINT nChar);
    void OnKillFocus(CComboBox& list);
    void OnSelChange(CComboBox& list);
    // Enter takes the choice over, Escape gives the parameter the event's value again; both are
    // consumed (true). Other keys go to the list.
    bool PreTranslateKey(CComboBox& list, int nKey);
    CMidiParam* GetParam() const { return m_pParam; }

private:
    void NotifyParent(CComboBox& list);

    CMidiParam* m_pParam;
    std::unique_ptr<LambdaEventFilter> m_pFilter;
};

class CMidiParamCombo : public CComboBox
{
    DECLARE_DYNCREATE(CMidiParamCombo)
public:
    explicit CMidiParamCombo(CMidiParam* pParam = nullptr);
    ~CMidiParamCombo() override;
    CMidiParam* GetParam() const { return m_behaviour.GetParam(); }
    void HookEditorEvents() { m_behaviour.Hook(*this); }

private:
    CMidiParamListBehaviour m_behaviour;
};

class CMidiColorParamCombo : public CColorCombo
{
    DECLARE_DYNCREATE(CMidiColorParamCombo)
public:
    explicit CMidiColorParamCombo(CMidiParam* pParam = nullptr);
    ~CMidiColorParamCombo() override;
    CMidiParam* GetParam() const { return m_behaviour.GetParam(); }
    void HookEditorEvents() { m_behaviour.Hook(*this); }
    // Takes the font and sizes the selection field for it: the height the font's height asks for
    // (SelectionFieldHeight), or more where the font needs more.
    void FitSelectionFieldTo(const QFont& font);
    // 15 for a font height up to 16, 17 for 17 to 19, 20 from 20 on.
    static int SelectionFieldHeight(int nFontHeight);

private:
    CMidiParamListBehaviour m_behaviour;
};

// Makes the MIDI parameters' editors from here on, once.
void EnsureMidiParamEditors();

} // namespace qm
