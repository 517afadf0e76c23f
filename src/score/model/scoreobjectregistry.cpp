/*
 * Maps a record's four-letter tag to the factory that makes its object, the role bits the tag is
 * registered for and its order number. The constructor fills in the order numbers from the tag
 * table, then registration adds factories and roles to the same entries. Lookups for creating an
 * object or testing a role therefore treat an entry without a factory as not registered. A scoped
 * override swaps the factory and roles of one tag and puts the old ones back when it ends.
 */
#include "score/model/scoreobjectregistry.h"

#include "score/model/chunktagorder.h"
#include "score/model/scorelogging.h"
#include "score/model/scoreobject.h"

namespace qm {

CScoreObjectRegistry& CScoreObjectRegistry::Instance()
{
    // Registration receives the new registry as an argument: calling Instance() from inside this
    // initialiser would enter it again. The registry is never deleted, so it outlives every static
    // destructor.
    static CScoreObjectRegistry* pRegistry = [] {
        auto* pNew = new CScoreObjectRegistry;
        RegisterScoreClasses(*pNew);
        return pNew;
    }();
    return *pRegistry;
}

CScoreObjectRegistry::CScoreObjectRegistry()
{
    int nCount = 0;
    const TChunkTagOrder* pTable = GetChunkTagOrderTable(&nCount);
    for (int i = 0; i < nCount; ++i)
        m_entries[pTable[i].tag].nOrder = pTable[i].nOrder;
}

bool CScoreObjectRegistry::Register(DWORD tag, ScoreObjectFactory factory, unsigned roles)
{
    if (!factory)
        return false;
    TEntry& entry = m_entries[tag];
    // The entry may already exist for its order number alone, so the factory, not the entry, tells
    // a repeated tag. The first registration stays.
    if (entry.factory) {
        qCCritical(lcScoreModel) << "score class tag registered twice:" << ScoreTagText(tag);
        return false;
    }
    entry.factory = factory;
    entry.roles = roles;
    return true;
}

std::unique_ptr<CScoreObject> CScoreObjectRegistry::Create(
    const CScoreObjectCreateArgs& args, unsigned role) const
{
    const auto it = m_entries.find(args.tag);
    // Every requested bit must be present: roles 3 accept role 1, but roles 1 refuse role 3.
    if (it == m_entries.end() || !it->second.factory || (it->second.roles & role) != role)
        return nullptr;
    std::unique_ptr<CScoreObject> pObject = it->second.factory(args);
    if (pObject && pObject->GetTag() != args.tag) {
        qCCritical(lcScoreModel) << "factory of" << ScoreTagText(args.tag) << "made an object tagged"
                                 << ScoreTagText(pObject->GetTag());
        return nullptr;
    }
    return pObject;
}

bool CScoreObjectRegistry::HasRole(DWORD tag, unsigned role) const
{
    const auto it = m_entries.find(tag);
    return it != m_entries.end() && it->second.factory && (it->second.roles & role) == role;
}

int CScoreObjectRegistry::GetOrder(DWORD tag) const
{
    const auto it = m_entries.find(tag);
    // A tag listed in the order table has its number even when no class is registered for it.
    return it == m_entries.end() ? UNLISTED_TAG_ORDER : it->second.nOrder;
}

CScoreObjectRegistry::CScopedOverride::CScopedOverride(DWORD tag, ScoreObjectFactory factory, unsigned roles)
    : m_tag(tag)
{
    CScoreObjectRegistry& registry = Instance();
    const auto it = registry.m_entries.find(tag);
    // Remembered before operator[] below can create the entry. Overrides of one tag must end in
    // reverse order, or an older factory comes back too late.
    m_bHadEntry = it != registry.m_entries.end();
    m_oldFactory = m_bHadEntry ? it->second.factory : nullptr;
    m_oldRoles = m_bHadEntry ? it->second.roles : 0;
    TEntry& entry = registry.m_entries[tag];
    entry.factory = factory;
    entry.roles = roles;
}

CScoreObjectRegistry::CScopedOverride::~CScopedOverride()
{
    CScoreObjectRegistry& registry = Instance();
    if (!m_bHadEntry) {
        registry.m_entries.erase(m_tag);
        return;
    }
    TEntry& entry = registry.m_entries[m_tag];
    entry.factory = m_oldFactory;
    entry.roles = m_oldRoles;
}

} // namespace qm
