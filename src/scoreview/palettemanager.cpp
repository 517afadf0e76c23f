#include "scoreview/palettemanager.h"

#include "layout/palettemode.h"

namespace qm {

CPaletteManager& CPaletteManager::Instance()
{
    static CPaletteManager s_manager;
    return s_manager;
}

void CPaletteManager::CreatePaletteBar(QWidget*)
{
    m_nLastStep = 1;
}

void CPaletteManager::RestoreWindowStates(int)
{
    m_nLastStep = 2;
}

void CPaletteManager::RebuildPaletteBar(int)
{
    m_nLastStep = 3;
}

void CPaletteManager::SaveWindowStates(int)
{
    m_nLastStep = 4;
}

void CPaletteManager::SetMode(unsigned nBits)
{
    SetPaletteModeBits(nBits);
}

unsigned CPaletteManager::GetMode() const
{
    return GetPaletteModeBits();
}

} // namespace qm
