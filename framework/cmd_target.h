// CCmdTarget: an object with a message map; message-map entry macros.
#pragma once

#include "framework/object.h"
#include "platform/user32/winuser.h"

using win::LPCRECT;
using win::LPPOINT;
using win::LPRECT;
using win::MSG;
using win::POINT;
using win::RECT;
using win::SIZE;
using LPMSG = win::MSG*;

class CCmdTarget;

// One message-map entry: a window message (or WM_COMMAND with a command id) and the
// call that unpacks its parameters for the handler.
struct AFX_MSGMAP_ENTRY {
    UINT nMessage;
    UINT nID;
    LRESULT (*pfn)(CCmdTarget* target, WPARAM wParam, LPARAM lParam);
};

struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

class CCmdTarget : public CObject {
    DECLARE_DYNAMIC(CCmdTarget)
public:
    // Runs the handler of command nID from this object's map or a base map.
    virtual BOOL OnCmdMsg(UINT nID);

protected:
    static const AFX_MSGMAP* GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;

    // The entry for message (and, for WM_COMMAND, command nID) nearest in the chain of maps.
    const AFX_MSGMAP_ENTRY* FindMessageEntry(UINT message, UINT nID) const;
};

#define DECLARE_MESSAGE_MAP()                     \
protected:                                        \
    static const AFX_MSGMAP* GetThisMessageMap(); \
    const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)        \
    const AFX_MSGMAP* theClass::GetMessageMap() const \
    {                                                 \
        return GetThisMessageMap();                   \
    }                                                 \
    const AFX_MSGMAP* theClass::GetThisMessageMap()   \
    {                                                 \
        using ThisClass [[maybe_unused]] = theClass;  \
        using TheBaseClass = baseClass;               \
        static const AFX_MSGMAP_ENTRY entries[] = {
#define END_MESSAGE_MAP()                                                             \
    {                                                                                 \
        0, 0, nullptr                                                                 \
    }                                                                                 \
    }                                                                                 \
    ;                                                                                 \
    static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, entries}; \
    return &messageMap;                                                               \
    }

#define ORVANE_MSG_ENTRY(message, id, body)                                                              \
    {message, static_cast<UINT>(id),                                                                     \
     [](CCmdTarget* target, [[maybe_unused]] WPARAM wParam, [[maybe_unused]] LPARAM lParam) -> LRESULT { \
         [[maybe_unused]] ThisClass* self = static_cast<ThisClass*>(target);                             \
         body                                                                                            \
     }},

// A command (menu item, accelerator or button click) to a member taking nothing,
// given as &Class::Member.
#define ON_COMMAND(id, memberFxn) ORVANE_MSG_ENTRY(win::WM_COMMAND, id, (self->*(memberFxn))(); return 0;)
