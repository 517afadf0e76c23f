#pragma once

namespace qm {

// A scope in which some follow-up work is held back on this thread, to be done once when the
// outermost scope ends. Scopes nest; each kind (the derived class) counts its own.
template <typename Kind> class CThreadDeferral
{
public:
    CThreadDeferral() { ++s_nDepth; }
    ~CThreadDeferral()
    {
        if (m_bHeld)
            --s_nDepth;
    }
    CThreadDeferral(const CThreadDeferral&) = delete;
    CThreadDeferral& operator=(const CThreadDeferral&) = delete;

    static bool IsActive() { return s_nDepth > 0; }

protected:
    // Ends this scope before the destructor does, so that the work held back can be done with no
    // scope of the kind active; true when this was the outermost one.
    bool Release()
    {
        m_bHeld = false;
        return --s_nDepth == 0;
    }

private:
    bool m_bHeld = true;
    static thread_local int s_nDepth;
};

template <typename Kind> thread_local int CThreadDeferral<Kind>::s_nDepth = 0;

} // namespace qm
