// Wrapper objects made on demand for handles that no framework object owns.
#pragma once

#include <memory>
#include <unordered_map>

namespace afx_detail {

// The calling thread's wrapper of type T for handle, made on first request and kept
// until the thread ends. The wrapper never destroys what its handle names.
template <class T, auto HandleMember, class Handle>
T* TemporaryObject(Handle handle)
{
    if (handle == nullptr)
        return nullptr;
    struct Table {
        std::unordered_map<Handle, std::unique_ptr<T>> objects;
        ~Table()
        {
            for (auto& entry : objects)
                entry.second.get()->*HandleMember = nullptr;
        }
    };
    thread_local Table table;
    std::unique_ptr<T>& slot = table.objects[handle];
    if (!slot) {
        slot = std::make_unique<T>();
        slot.get()->*HandleMember = handle;
    }
    return slot.get();
}

}  // namespace afx_detail
