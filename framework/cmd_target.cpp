/*
 * Gives CCmdTarget an empty root message map and looks up handlers through the chain of maps, the
 * most derived class first.
 */
#include "framework/cmd_target.h"

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap()
{
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, nullptr}};
    static const AFX_MSGMAP messageMap = {nullptr, entries};
    return &messageMap;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const
{
    return GetThisMessageMap();
}

const AFX_MSGMAP_ENTRY* CCmdTarget::FindMessageEntry(UINT message, UINT nID) const
{
    for (const AFX_MSGMAP* map = GetMessageMap(); map != nullptr;
         map = map->pfnGetBaseMap != nullptr ? map->pfnGetBaseMap() : nullptr) {
        // Each entries array ends with a null handler, which stops the scan of that map.
        for (const AFX_MSGMAP_ENTRY* entry = map->lpEntries; entry->pfn != nullptr; ++entry) {
            // Only WM_COMMAND entries must also match the command id; any other message matches on
            // its number alone.
            if (entry->nMessage == message && (message != win::WM_COMMAND || entry->nID == nID)) {
                return entry;
            }
        }
    }
    return nullptr;
}

BOOL CCmdTarget::OnCmdMsg(UINT nID)
{
    const AFX_MSGMAP_ENTRY* entry = FindMessageEntry(win::WM_COMMAND, nID);
    if (entry == nullptr)
        return FALSE;
    entry->pfn(this, 0, 0);
    return TRUE;
}
