// The root class of the framework and its run-time class information.
#pragma once

#include "framework/afx_types.h"

class CObject;
class CArchive;

// Name and ancestry of a class, for kind-of queries.
struct CRuntimeClass {
    LPCSTR m_lpszClassName;
    int m_nObjectSize;
    // Null for CObject. IMPLEMENT_DYNAMIC always sets it to the named base's record.
    const CRuntimeClass* m_pBaseClass;

    BOOL IsDerivedFrom(const CRuntimeClass* pBaseClass) const;
};

// Pastes "class" before the name: RUNTIME_CLASS(CWnd) becomes &CWnd::classCWnd, the static that
// DECLARE_DYNAMIC declares.
#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

// Leaves access public after it. Because of override, it compiles only in a class whose base
// already has a virtual GetRuntimeClass.
#define DECLARE_DYNAMIC(class_name)               \
public:                                           \
    static const CRuntimeClass class##class_name; \
    const CRuntimeClass* GetRuntimeClass() const override;

// Records name, size and base record. The generated GetRuntimeClass returns the record of the
// class named here, so IsKindOf starts from the most derived class that uses these macros.
#define IMPLEMENT_DYNAMIC(class_name, base_class_name)                                                      \
    const CRuntimeClass class_name::class##class_name = {#class_name, static_cast<int>(sizeof(class_name)), \
                                                         RUNTIME_CLASS(base_class_name)};                   \
    const CRuntimeClass* class_name::GetRuntimeClass() const                                                \
    {                                                                                                       \
        return RUNTIME_CLASS(class_name);                                                                   \
    }

class CObject {
public:
    static const CRuntimeClass classCObject;

    virtual const CRuntimeClass* GetRuntimeClass() const;
    virtual ~CObject() = default;
    virtual void Serialize(CArchive& ar);

    BOOL IsKindOf(const CRuntimeClass* pClass) const;

protected:
    // Protected, so CObject is made only as a base.
    CObject() = default;
    CObject(const CObject&) = default;
    CObject& operator=(const CObject&) = default;
};
