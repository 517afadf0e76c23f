// CAboutDlg: the About box: the product banner for the build's edition and the interface
// language, the version, the rights notice and contact lines; it plays a short chime when it
// opens. In auto-close mode (the start-up showing) it closes itself after an interval.
#pragma once

#include "framework/core/afxstr.h"
#include "framework/windows/dialog.h"

#include <memory>

class QSound;

namespace qm {

class CAboutDlg : public CDialog
{
    Q_OBJECT
public:
    enum : UINT { IDD = 100 };
    static constexpr UINT_PTR kAutoCloseTimer = 19;
    static constexpr UINT kDefaultAutoCloseMs = 15000;

    explicit CAboutDlg(BOOL bAutoClose = FALSE, CWnd* pParentWnd = nullptr);
    ~CAboutDlg() override;

    BOOL OnInitDialog() override;
    void OnTimer(UINT_PTR nIDEvent) override;
    void OnOK() override;
    void OnCancel() override;

    // The compiled-in banner for an edition and a language code ("en", "de"); it need not exist.
    static QString BannerPath(const QString& edition, const QString& language);
    // The interface language's banner code: "de" for German, else "en".
    static QString CurrentLanguageCode();

    BOOL IsAutoClose() const { return m_bAutoClose; }
    // Tests shorten the auto-close interval.
    void SetAutoCloseInterval(UINT nMilliseconds) { m_nAutoCloseMs = nMilliseconds; }
    bool IsSoundPlayed() const { return m_bSoundPlayed; }

private:
    BOOL m_bAutoClose;
    UINT m_nAutoCloseMs = kDefaultAutoCloseMs;
    std::unique_ptr<QSound> m_pSound;
    bool m_bSoundPlayed = false;
};

} // namespace qm
