/*
 * Static initialisers put class records in one list, which FromName searches by name, while
 * IsDerivedFrom climbs from record to record through the base pointers. A class is identified
 * there by the address of its record.
 */
#include "platform/1-core/Object.h"

#include <cstring>
#include <vector>

namespace {

// A function-local list, so that registration from any translation unit's
// static initialiser finds it constructed.
std::vector<const CRuntimeClass*>& RegisteredClasses()
{
    static std::vector<const CRuntimeClass*> classes;
    return classes;
}

}  // namespace

const CRuntimeClass CObject::classCObject = {"CObject", sizeof(CObject), 0xFFFF, nullptr, nullptr};
static const AFX_CLASSINIT _init_CObject(&CObject::classCObject);

CObject* CRuntimeClass::CreateObject() const { return m_pfnCreateObject ? m_pfnCreateObject() : nullptr; }

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* pBaseClass) const
{
    // The walk starts at the record itself, so a class counts as derived from itself; a null
    // argument gives FALSE.
    for (const CRuntimeClass* pClass = this; pClass; pClass = pClass->m_pBaseClass) {
        if (pClass == pBaseClass)
            return TRUE;
    }
    return FALSE;
}

const CRuntimeClass* CRuntimeClass::FromName(LPCTSTR lpszClassName)
{
    if (!lpszClassName)
        return nullptr;
    // Where two records share a name, the one registered first is found.
    for (const CRuntimeClass* pClass : RegisteredClasses()) {
        if (std::strcmp(pClass->m_lpszClassName, lpszClassName) == 0)
            return pClass;
    }
    return nullptr;
}

void CRuntimeClass::Register(const CRuntimeClass* pClass) { RegisteredClasses().push_back(pClass); }

const CRuntimeClass* CObject::GetRuntimeClass() const { return &classCObject; }

void CObject::Serialize(CArchive&) {}

// The virtual call makes the walk start at the object's own class, not at CObject.
BOOL CObject::IsKindOf(const CRuntimeClass* pClass) const { return GetRuntimeClass()->IsDerivedFrom(pClass); }
